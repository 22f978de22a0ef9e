#include "error.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <stdio_ext.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <wchar.h>

#include <gtest/gtest.h>

#include "alloc.h"
#include "exitcheck.h"
#include "process.h"
#include "progname.h"

namespace {

// Runs body in a child registered as "prog"; what it wrote to standard error
// comes back, and the child shows error_message_count on standard output.
ChildResult run_reporting(const std::function<void()> &body) {
  return run_in_child([&] {
    register_program_name("prog");
    body();
    // Runs only when body returns, so "count=" in the output also proves that no diagnostic ended
    // the child.
    fprintf(stdout, "count=%u", error_message_count);
  });
}

// Prints neither colon nor space, so the expected texts show which separators the module itself
// adds after a hook.
void write_hook_prefix() { fputs("[hook]", stderr); }

std::string system_text(int code) { return strerror(code); }

struct OutputCase {
  const char *name;
  std::function<void()> body;
  std::string expected;
};

TEST(ErrorOutput, EveryCombinationOfCallHookPositionAndErrorCode) {
  // The line number 4294967295 is the largest 32-bit unsigned value and would show as -1 if it
  // were printed as signed. The "100%s" row checks that an argument's text is not taken as a
  // format again.
  const OutputCase cases[] = {
      {"error, plain", [] { error(0, 0, "%s", "some text"); }, "prog: some text\n"},
      {"error, error code", [] { error(0, ENOENT, "open %s", "f"); },
       "prog: open f: " + system_text(ENOENT) + "\n"},
      {"error, hook",
       [] {
         error_print_progname = write_hook_prefix;
         error(0, 0, "message %d", 7);
       },
       "[hook]message 7\n"},
      {"error, hook and error code",
       [] {
         error_print_progname = write_hook_prefix;
         error(0, EACCES, "m");
       },
       "[hook]m: " + system_text(EACCES) + "\n"},
      {"error_at_line, file", [] { error_at_line(0, 0, "f.c", 12, "bad %s", "x"); },
       "prog:f.c:12: bad x\n"},
      {"error_at_line, null file", [] { error_at_line(0, 0, nullptr, 5, "bad"); }, "prog: bad\n"},
      {"error_at_line, file and error code", [] { error_at_line(0, EIO, "f.c", 4294967295u, "m"); },
       "prog:f.c:4294967295: m: " + system_text(EIO) + "\n"},
      {"error_at_line, hook and file",
       [] {
         error_print_progname = write_hook_prefix;
         error_at_line(0, 0, "f.c", 3, "m");
       },
       "[hook]f.c:3: m\n"},
      {"error_at_line, hook and null file",
       [] {
         // With a hook and no file name error_at_line still writes one space before the message,
         // unlike error, which adds nothing: "[hook] m" against "[hook]m".
         error_print_progname = write_hook_prefix;
         error_at_line(0, ENOSPC, nullptr, 3, "m");
       },
       "[hook] m: " + system_text(ENOSPC) + "\n"},
      {"message with a percent sign in its argument", [] { error(0, 0, "%s", "100%s"); },
       "prog: 100%s\n"},
  };
  for (const OutputCase &output_case : cases) {
    ChildResult result = run_reporting(output_case.body);
    SCOPED_TRACE(output_case.name);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, output_case.expected);
    EXPECT_EQ(result.out, "count=1");
  }
}

TEST(ErrorOutput, ShortNameIsTheCLibrarysCurrentOne) {
  ChildResult result = run_in_child([] {
    register_program_name("/usr/bin/full");
    error(0, 0, "a");
    static char other[] = "other";
    program_invocation_short_name = other;
    error_at_line(0, 0, "f", 1, "b");
  });
  EXPECT_EQ(result.err, "full: a\nother:f:1: b\n");
}

TEST(ErrorOutput, CountGrowsByOneForEachDiagnostic) {
  ChildResult result = run_reporting([] {
    error(0, 0, "one");
    error_at_line(0, 0, "f", 1, "two");
    error(0, EPERM, "three");
  });
  EXPECT_EQ(result.out, "count=3");
}

TEST(ErrorExit, NonzeroStatusExitsAfterTheNewlineAndRunsExitHooks) {
  struct ExitCase {
    const char *name;
    void (*report)();
    int status;
    std::string expected;
  };
  // 255 is the largest status that reaches the parent unchanged, as only the low eight bits are
  // kept.
  const ExitCase cases[] = {
      {"error", [] { error(5, 0, "fatal"); }, 5, "prog: fatal\n"},
      {"error_at_line", [] { error_at_line(6, EACCES, "f", 2, "x"); }, 6,
       "prog:f:2: x: " + system_text(EACCES) + "\n"},
      {"error, status 255", [] { error(255, 0, "m"); }, 255, "prog: m\n"},
  };
  for (const ExitCase &exit_case : cases) {
    ChildResult result = run_in_child([&] {
      register_program_name("prog");
      // The hook's line must follow the diagnostic, and "returned" must be absent: together they
      // show an exit through exit(), not a return or _exit.
      atexit([] { fputs("exit hook ran\n", stderr); });
      exit_case.report();
      fputs("returned\n", stderr);
    });
    SCOPED_TRACE(exit_case.name);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, exit_case.status);
    EXPECT_EQ(result.err, exit_case.expected + "exit hook ran\n");
  }
}

TEST(ErrorStreams, StandardErrorIsFlushedAfterTheNewline) {
  // With standard error fully buffered and the child leaving through _exit,
  // only the module's own flush brings the diagnostic out.
  ChildResult result = run_in_child([] {
    static char buffer[4096];
    // Must come before any output to the stream; the buffer is static because the stream goes on
    // using it.
    setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    register_program_name("prog");
    error(0, ENOENT, "kept");
    _exit(0);
  });
  EXPECT_EQ(result.err, "prog: kept: " + system_text(ENOENT) + "\n");
}

TEST(ErrorStreams, PendingStandardOutputComesBeforeTheDiagnostic) {
  // Both descriptors share one file, so the order of the bytes shows the
  // order of the writes. The text has no newline, so even a line-buffered
  // stream keeps it pending.
  ChildResult result = run_in_child([] {
    register_program_name("prog");
    dup2(STDERR_FILENO, STDOUT_FILENO);
    fputs("pending,", stdout);
    error(0, 0, "first");
    fputs("more,", stdout);
    error_at_line(0, 0, "f", 9, "second");
    fputs("tail", stdout);
  });
  EXPECT_EQ(result.err, "pending,prog: first\nmore,prog:f:9: second\ntail");
}

TEST(ErrorStreams, ClosedStandardOutputIsNotFlushed) {
  // A flush attempt on the closed descriptor would fail and set the stream's
  // error indicator; instead the text stays pending and arrives intact once
  // descriptor 1 is open again.
  ChildResult result = run_in_child([] {
    register_program_name("prog");
    fputs("pending", stdout);
    close(STDOUT_FILENO);
    error(0, 0, "diagnostic");
    error_at_line(0, 0, nullptr, 1, "again");
    // 7 is the length of "pending": the text is still buffered in full, and both diagnostics left
    // the error indicator clear.
    fprintf(stderr, "error indicator %d, pending %zu\n", ferror(stdout), __fpending(stdout));
    dup2(STDERR_FILENO, STDOUT_FILENO);
    fflush(stdout);
  });
  EXPECT_EQ(result.err, "prog: diagnostic\nprog: again\nerror indicator 0, pending 7\npending");
}

// Every report of the package reaches standard error with the same text
// whether the stream is byte-oriented or wide-oriented: a byte write to a
// wide stream would fail without a word.
TEST(ErrorStreams, EveryReportReachesAByteOrAWideStandardError) {
  struct ReportCase {
    const char *name;
    void (*report)();
    int status;
    std::string expected;
  };
  const ReportCase cases[] = {
      {"error", [] { error(3, ENOENT, "cannot open %s", "x"); }, 3,
       "prog: cannot open x: " + system_text(ENOENT) + "\n"},
      {"error_at_line", [] { error_at_line(0, EIO, "f.c", 7, "bad %d", 5); }, 0,
       "prog:f.c:7: bad 5: " + system_text(EIO) + "\n"},
      {"error_at_line, null file", [] { error_at_line(0, 0, nullptr, 7, "bad"); }, 0,
       "prog: bad\n"},
      {"exit check",
       [] {
         dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
         atexit(finish_standard_output);
         fputs("lost", stdout);
         exit(0);
       },
       1, "prog: write error: " + system_text(ENOSPC) + "\n"},
      {"out of memory", [] { die_out_of_memory(); }, 1, "prog: memory exhausted\n"},
  };
  for (const ReportCase &report_case : cases)
    for (bool wide : {false, true}) {
      ChildResult result = run_in_child([&] {
        register_program_name("prog");
        if (wide && fwide(stderr, 1) <= 0)
          _exit(99);
        report_case.report();
      });
      SCOPED_TRACE(std::string(report_case.name) + (wide ? ", wide" : ", bytes"));
      EXPECT_TRUE(result.exited);
      EXPECT_EQ(result.status, report_case.status);
      EXPECT_EQ(result.err, report_case.expected);
    }
}

// On a wide stream the message's bytes are written as the characters that
// they encode; a byte that is no character of the locale cannot be, and
// shows as '?'.
TEST(ErrorStreams, WideStandardErrorGetsTheCharactersOfTheMessage) {
  struct TextCase {
    const char *locale;
    std::string message;
    std::string expected;
  };
  const TextCase cases[] = {
      {"de_DE.UTF-8", "Gr\u00fc\u00dfe", "Gr\u00fc\u00dfe"},
      {"de_DE.UTF-8", "cut \xC3", "cut ?"},
      {"C", "a\xE9z", "a?z"},
      {"C", std::string(5000, 'x') + "end", std::string(5000, 'x') + "end"},
  };
  for (const TextCase &text_case : cases) {
    ChildResult result = run_in_child([&] {
      register_program_name("prog");
      if (setlocale(LC_ALL, text_case.locale) == nullptr || fwide(stderr, 1) <= 0)
        _exit(99);
      error(0, 0, "%s", text_case.message.c_str());
    });
    SCOPED_TRACE(text_case.expected.substr(0, 20));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "prog: " + text_case.expected + "\n");
  }
}

// A diagnostic leaves a standard error that had no orientation without one,
// so that the program can still turn it to wide characters.
TEST(ErrorStreams, UnorientedStandardErrorStaysUnoriented) {
  ChildResult result = run_in_child([] {
    register_program_name("prog");
    error(0, 0, "first");
    error_at_line(0, 0, "f", 2, "second");
    printf("%d", fwide(stderr, 0));
    fwprintf(stderr, L"wide %d\n", 3);
    error(0, 0, "fourth");
  });
  EXPECT_EQ(result.out, "0");
  EXPECT_EQ(result.err, "prog: first\nprog:f:2: second\nwide 3\nprog: fourth\n");
}

// error_at_line calls of one sequence; each says whether it is printed.
struct PositionCall {
  const char *file_name;
  unsigned int line_number;
  bool printed;
};

// Runs the calls in order in one child with error_one_per_line set and
// checks the lines that appear and the final count.
void expect_one_per_line(const char *name, const std::vector<PositionCall> &calls) {
  ChildResult result = run_reporting([&] {
    error_one_per_line = 1;
    for (size_t index = 0; index < calls.size(); ++index)
      error_at_line(0, 0, calls[index].file_name, calls[index].line_number, "call %zu", index);
  });
  // Builds the text from the printed flags: {"a.c", 3, true} followed by {equal_copy, 3, false}
  // gives "prog:a.c:3: call 0" alone and a count of 1, since suppressed calls are not counted.
  std::string expected;
  unsigned int printed = 0;
  for (size_t index = 0; index < calls.size(); ++index) {
    if (!calls[index].printed)
      continue;
    ++printed;
    expected += calls[index].file_name == nullptr
                    ? "prog: "
                    : "prog:" + std::string(calls[index].file_name) + ":" +
                          std::to_string(calls[index].line_number) + ": ";
    expected += "call " + std::to_string(index) + "\n";
  }
  SCOPED_TRACE(name);
  EXPECT_EQ(result.err, expected);
  EXPECT_EQ(result.out, "count=" + std::to_string(printed));
}

TEST(ErrorOnePerLine, RepeatsOfTheRememberedPositionAreSuppressed) {
  // Its own array, so its address differs from that of the literal and only a comparison of the
  // text can find the two equal.
  static char equal_copy[] = "a.c";
  expect_one_per_line("initial pair is null and 0", {{nullptr, 0, false}, {nullptr, 1, true}});
  expect_one_per_line("equal text in another pointer",
                      {{"a.c", 3, true}, {equal_copy, 3, false}, {"a.c", 3, false}});
  expect_one_per_line("another line is printed and remembered",
                      {{"a.c", 3, true}, {"a.c", 4, true}, {"a.c", 4, false}, {"a.c", 3, true}});
  expect_one_per_line(
      "null and non-null file with the same line",
      {{"a.c", 7, true}, {nullptr, 7, true}, {nullptr, 7, false}, {"a.c", 7, true}});
  expect_one_per_line("another file with the same line",
                      {{"a.c", 7, true}, {"b.c", 7, true}, {"a.c", 7, true}});
}

TEST(ErrorOnePerLine, OnlyThePointerIsRemembered) {
  // The remembered pointer is read again at the next call: its text has
  // changed by then, and the comparison sees the new text.
  ChildResult result = run_reporting([] {
    static char file_name[] = "x.c";
    error_one_per_line = 1;
    error_at_line(0, 0, file_name, 1, "first");
    strcpy(file_name, "y.c");
    // The remembered pointer now reads "y.c", so this call counts as a repeat, and "x.c" in the
    // next call counts as new.
    error_at_line(0, 0, "y.c", 1, "suppressed");
    error_at_line(0, 0, "x.c", 1, "printed");
  });
  EXPECT_EQ(result.err, "prog:x.c:1: first\nprog:x.c:1: printed\n");
}

TEST(ErrorOnePerLine, SuppressedCallWithStatusReturnsWithoutAnyEffect) {
  ChildResult result = run_reporting([] {
    error_one_per_line = 1;
    error_at_line(0, 0, "a.c", 2, "printed");
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // Pending output that a flush would bring out before the next line.
    fputs("pending;", stdout);
    // Unsuppressed, this would flush "pending;", print, raise the count and exit with 3. Instead
    // "pending;" stays buffered behind "still running;" and leaves together with the count.
    error_at_line(3, ENOENT, "a.c", 2, "suppressed");
    fputs("still running;", stderr);
  });
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "prog:a.c:2: printed\nstill running;pending;count=1");
}

TEST(ErrorOnePerLine, CallsWhileUnsetNeitherSuppressNorUpdateThePair) {
  ChildResult result = run_reporting([] {
    error_one_per_line = 1;
    error_at_line(0, 0, "a.c", 1, "remembered");
    error_one_per_line = 0;
    error_at_line(0, 0, "a.c", 1, "not suppressed while unset");
    error_at_line(0, 0, "b.c", 2, "not remembered");
    error_one_per_line = 1;
    // The pair is still "a.c" and 1, as the two calls with the flag cleared left it alone; so this
    // is a repeat and "b.c", 2 is new. Four of the five calls are counted.
    error_at_line(0, 0, "a.c", 1, "suppressed");
    error_at_line(0, 0, "b.c", 2, "printed");
  });
  EXPECT_EQ(result.err, "prog:a.c:1: remembered\nprog:a.c:1: not suppressed while unset\n"
                        "prog:b.c:2: not remembered\nprog:b.c:2: printed\n");
  EXPECT_EQ(result.out, "count=4");
}

TEST(ErrorOnePerLine, ErrorIsNeverSuppressed) {
  ChildResult result = run_reporting([] {
    error_one_per_line = 1;
    error(0, 0, "one");
    error(0, 0, "one");
  });
  EXPECT_EQ(result.err, "prog: one\nprog: one\n");
}

} // namespace
