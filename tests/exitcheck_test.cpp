// The exit-time check: close_output_stream's decisions on real streams, and
// finish_standard_output on the standard streams of a child process.
#include "exitcheck.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <wchar.h>

#include <gtest/gtest.h>

#include "error.h"
#include "process.h"

namespace {

// Makes a write on the stream fail once, so that its error indicator is set,
// and then gives the stream its descriptor back as it was.
void set_error_indicator(FILE *stream) {
  int descriptor = fileno(stream);
  int saved = dup(descriptor);
  int full = open("/dev/full", O_WRONLY);
  dup2(full, descriptor);
  fputc('x', stream);
  fflush(stream);
  dup2(saved, descriptor);
  close(full);
  close(saved);
}

// A stream whose descriptor is closed under it, with pending in its buffer:
// its close fails with EBADF.
FILE *losing_its_descriptor(const char *pending) {
  int descriptor = open("/dev/null", O_WRONLY);
  FILE *stream = fdopen(descriptor, "w");
  if (stream != nullptr)
    fputs(pending, stream);
  close(descriptor);
  return stream;
}

ssize_t discarding_write(void *, const char *, size_t size) { return size; }

int failing_close(void *) {
  errno = E2BIG;
  return -1;
}

struct CloseCase {
  const char *name;
  std::function<FILE *()> open_stream;
  int expected_result;
  int expected_errno;
};

// The rows of the decision: error indicator before the close, result of the
// close, bytes pending, errno after the close.
TEST(CloseOutputStream, DecidesByIndicatorCloseResultAndPendingBytes) {
  const CloseCase cases[] = {
      {"indicator set, close succeeds: errno 0",
       [] {
         FILE *stream = fopen("/dev/full", "w");
         fputs("lost", stream);
         fflush(stream);
         return stream;
       },
       EOF, 0},
      {"indicator set, close fails: the close's errno",
       [] {
         FILE *stream = fopen("/dev/full", "w");
         fputs("lost", stream);
         fflush(stream);
         fputs("pending", stream);
         return stream;
       },
       EOF, ENOSPC},
      {"indicator clear, close succeeds: errno untouched",
       [] {
         FILE *stream = temporary_file();
         fputs("kept", stream);
         errno = 12345;
         return stream;
       },
       0, 12345},
      {"close fails with EBADF and bytes pending", [] { return losing_its_descriptor("pending"); },
       EOF, EBADF},
      {"close fails with EBADF and one byte pending", [] { return losing_its_descriptor("x"); },
       EOF, EBADF},
      {"close fails with EBADF and nothing pending: success",
       [] { return losing_its_descriptor(""); }, 0, EBADF},
      {"close fails otherwise with nothing pending",
       [] {
         cookie_io_functions_t functions = {nullptr, discarding_write, nullptr, failing_close};
         return fopencookie(nullptr, "w", functions);
       },
       EOF, E2BIG},
  };
  for (const CloseCase &c : cases) {
    ChildResult child = run_in_child([&] {
      FILE *stream = c.open_stream();
      if (stream == nullptr)
        _exit(99);
      int result = close_output_stream(stream);
      int error_code = errno;
      printf("%d %d", result, error_code);
    });
    ASSERT_TRUE(child.exited) << c.name;
    EXPECT_EQ(child.status, 0) << c.name;
    EXPECT_EQ(child.out, std::to_string(c.expected_result) + " " + std::to_string(c.expected_errno))
        << c.name;
  }
}

std::string write_error_line(const std::string &middle, int error_code) {
  std::string line = std::string(program_invocation_short_name) + ": " + middle + "write error";
  if (error_code != 0)
    line += std::string(": ") + strerror(error_code);
  return line + "\n";
}

// Standard output becomes the writing end of a pipe that has an error
// recorded on it; the reader stays, or has gone by the time of the check.
void pipe_with_earlier_error(bool reader_stays) {
  int ends[2];
  if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0)
    _exit(97);
  close(ends[1]);
  set_error_indicator(stdout);
  if (!reader_stays)
    close(ends[0]);
}

struct FinishCase {
  const char *name;
  ChildOptions options;
  std::function<void()> before; // runs in the child before the check
  int expected_status;
  std::string expected_err;
};

TEST(FinishStandardOutput, ReportsFailuresOfStandardOutputAndStandardError) {
  ChildOptions full_output;
  full_output.out = StreamSetup::DevFull;
  ChildOptions broken_pipe;
  broken_pipe.out = StreamSetup::BrokenPipe;
  broken_pipe.ignore_sigpipe = true;

  const FinishCase cases[] = {
      {"full device", full_output, [] {}, 1, write_error_line("", ENOSPC)},
      {"file name before the message", full_output, [] { set_output_file_name("out.txt"); }, 1,
       write_error_line("out.txt: ", ENOSPC)},
      {"earlier write error, no system text",
       {},
       [] { set_error_indicator(stdout); },
       1,
       write_error_line("", 0)},
      {"broken pipe", broken_pipe, [] {}, 1, write_error_line("", EPIPE)},
      {"broken pipe ignored", broken_pipe, [] { set_ignore_broken_pipe(true); }, 0, ""},
      {"broken pipe seen first by the program's flush", broken_pipe, [] { fflush(stdout); }, 1,
       write_error_line("", 0)},
      {"broken pipe seen first by the program's flush, ignored", broken_pipe,
       [] {
         set_ignore_broken_pipe(true);
         fflush(stdout);
       },
       0, ""},
      {"broken pipe seen by the program's flush and at exit, ignored", broken_pipe,
       [] {
         set_ignore_broken_pipe(true);
         fflush(stdout);
         fputs("more", stdout);
       },
       0, ""},
      {"earlier error on a pipe that is still read",
       {},
       [] {
         set_ignore_broken_pipe(true);
         pipe_with_earlier_error(true);
       },
       1,
       write_error_line("", 0)},
      // The limit: the pipe's state at exit stands for the lost error code.
      {"earlier error of another kind on a pipe whose reader has gone",
       {},
       [] {
         set_ignore_broken_pipe(true);
         pipe_with_earlier_error(false);
       },
       0,
       ""},
      {"earlier error on a file, with broken pipes ignored",
       {},
       [] {
         set_ignore_broken_pipe(true);
         set_error_indicator(stdout);
       },
       1,
       write_error_line("", 0)},
      {"only a broken pipe is ignored", full_output, [] { set_ignore_broken_pipe(true); }, 1,
       write_error_line("", ENOSPC)},
      {"the failure status is the variable's", full_output, [] { failure_exit_status = 4; }, 4,
       write_error_line("", ENOSPC)},
      {"standard error alone fails: no message", {}, [] { set_error_indicator(stderr); }, 1, ""},
      {"ignored broken pipe, standard error still checked", broken_pipe,
       [] {
         set_ignore_broken_pipe(true);
         set_error_indicator(stderr);
       },
       1, ""},
  };
  for (const FinishCase &c : cases) {
    ChildResult child = run_in_child(
        [&] {
          fputs("text", stdout);
          c.before();
          finish_standard_output();
          // Both streams must be closed once the check has passed.
          if (fcntl(STDOUT_FILENO, F_GETFD) != -1 || fcntl(STDERR_FILENO, F_GETFD) != -1)
            _exit(98);
        },
        c.options);
    ASSERT_TRUE(child.exited) << c.name;
    EXPECT_EQ(child.status, c.expected_status) << c.name;
    EXPECT_EQ(child.err, c.expected_err) << c.name;
  }
}

// A wide standard output holds its pending characters in a buffer of its
// own: they count as pending, and their failed write is found. The child's
// stdout has had bytes already, so a fresh stream on descriptor 1 takes its
// place.
TEST(FinishStandardOutput, FindsTheFailuresOfAWideStandardOutput) {
  for (bool closed : {false, true}) {
    ChildOptions options;
    options.out = StreamSetup::DevFull;
    ChildResult child = run_in_child(
        [closed] {
          stdout = fdopen(STDOUT_FILENO, "w");
          if (stdout == nullptr || fwide(stdout, 1) <= 0)
            _exit(99);
          fputws(L"text", stdout);
          if (closed)
            close(STDOUT_FILENO);
          finish_standard_output();
        },
        options);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, write_error_line("", closed ? EBADF : ENOSPC));
  }
}

TEST(FinishStandardOutput, NothingWrittenToAClosedStandardOutputIsNoFailure) {
  ChildOptions options;
  options.out = StreamSetup::Closed;
  ChildResult child = run_in_child([] { finish_standard_output(); }, options);
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.err, "");
}

// As an exit hook it keeps the status the process exits with, unless it
// finds a failure; then the status is 1 whatever it was.
TEST(FinishStandardOutput, AsExitHookKeepsTheStatusUnlessItFails) {
  for (StreamSetup out : {StreamSetup::Capture, StreamSetup::DevFull}) {
    ChildOptions options;
    options.out = out;
    ChildResult child = run_in_child(
        [] {
          atexit(finish_standard_output);
          fputs("text", stdout);
          exit(7);
        },
        options);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, out == StreamSetup::Capture ? 7 : 1);
    if (out == StreamSetup::Capture) {
      EXPECT_EQ(child.out, "text");
    }
  }
}

} // namespace
