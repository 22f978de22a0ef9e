// The built command with its standard output on a full device, closed,
// read-only or a pipe without a reader: "--help" and "--version" must report
// the write error and fail; every other argument list writes nothing and
// succeeds whatever standard output is.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command.h"
#include "process.h"

namespace {

struct Fault {
  const char *name;
  StreamSetup out;
  bool ignore_sigpipe;
  int error_code; // what the failed close of standard output reports
};

// The broken pipe row needs SIGPIPE ignored: with the signal's default action the write would kill
// the process before it could return EPIPE.
const Fault faults[] = {
    {"full device", StreamSetup::DevFull, false, ENOSPC},
    {"closed", StreamSetup::Closed, false, EBADF},
    {"read-only", StreamSetup::ReadOnly, false, EBADF},
    {"broken pipe, signal ignored", StreamSetup::BrokenPipe, true, EPIPE},
};

ChildOptions options_for(StreamSetup out, bool ignore_sigpipe) {
  ChildOptions options;
  options.out = out;
  options.ignore_sigpipe = ignore_sigpipe;
  // The C locale keeps the child's message untranslated, so that it matches the English literal
  // built by the tests.
  options.setenv = {"LC_ALL=C"};
  return options;
}

// Puts a space before each argument, so an empty one still shows: {"vell", ""} becomes " vell "
// with a trailing space.
std::string describe(const std::vector<std::string> &argv) {
  std::string text;
  for (const std::string &arg : argv)
    text += " " + arg;
  return text;
}

TEST(CommandFaults, HelpAndVersionReportTheWriteErrorAndFail) {
  for (const char *option : {"--help", "--version"}) {
    for (const Fault &fault : faults) {
      ChildResult child = run_program(command_under_test(), {"vell", option},
                                      options_for(fault.out, fault.ignore_sigpipe));
      // For the full device this gives "vell: write error: No space left on device" and a newline;
      // the comparison is exact, so extra output on standard error fails too.
      std::string expected = std::string("vell: write error: ") + strerror(fault.error_code) + "\n";
      ASSERT_TRUE(child.exited) << option << ", " << fault.name;
      EXPECT_EQ(child.status, 1) << option << ", " << fault.name;
      EXPECT_EQ(child.err, expected) << option << ", " << fault.name;
    }
  }
}

// With the default action the write itself raises SIGPIPE and ends the process, so there is
// neither an exit status nor a diagnostic to expect.
TEST(CommandFaults, BrokenPipeWithTheDefaultSignalEndsTheProcess) {
  for (const char *option : {"--help", "--version"}) {
    ChildResult child = run_program(command_under_test(), {"vell", option},
                                    options_for(StreamSetup::BrokenPipe, false));
    EXPECT_FALSE(child.exited) << option;
    EXPECT_EQ(child.signal, SIGPIPE) << option;
    EXPECT_EQ(child.err, "") << option;
  }
}

TEST(CommandFaults, OtherArgumentsSucceedSilentlyWhateverStandardOutputIs) {
  const std::vector<std::vector<std::string>> argument_lists = {
      {"vell"},
      {"vell", "--hel"},
      {"vell", "--help=x"},
      {"vell", "-h"},
      {"vell", ""},
      {"vell", "--help", "--version"},
      {"vell", "--version", "--help"},
  };
  std::vector<Fault> all_faults(std::begin(faults), std::end(faults));
  // This row cannot join the shared table, because there --help and --version would die of the
  // signal. Here nothing is written, so no signal arises; error_code only fills the field and is
  // not read.
  all_faults.push_back({"broken pipe, default signal", StreamSetup::BrokenPipe, false, EPIPE});
  for (const auto &argv : argument_lists) {
    for (const Fault &fault : all_faults) {
      ChildResult child =
          run_program(command_under_test(), argv, options_for(fault.out, fault.ignore_sigpipe));
      ASSERT_TRUE(child.exited) << describe(argv) << ", " << fault.name;
      EXPECT_EQ(child.status, 0) << describe(argv) << ", " << fault.name;
      EXPECT_EQ(child.err, "") << describe(argv) << ", " << fault.name;
    }
  }
}

// Reads what the command writes into a pipe.
std::string run_into_pipe(const char *option, int &status) {
  // popen hands the text to a shell, hence the quotes that keep a path with spaces in one word.
  std::string command = std::string("LC_ALL=C '") + command_under_test() + "' " + option;
  FILE *pipe = popen(command.c_str(), "r");
  std::string text;
  if (pipe == nullptr) {
    status = -1;
    return text;
  }
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
    text.append(chunk, got);
  // pclose waits for the shell and returns a wait status, not a bare exit code; 0 still means a
  // normal exit with status 0.
  status = pclose(pipe);
  return text;
}

TEST(CommandFaults, NormalRunsWriteTheWholeTextToAFileAndToAPipe) {
  for (const char *option : {"--help", "--version"}) {
    // The shell starts the command by its path, which the help text shows.
    ChildResult to_file = run_program(command_under_test(), {command_under_test(), option},
                                      options_for(StreamSetup::Capture, false));
    ASSERT_TRUE(to_file.exited) << option;
    EXPECT_EQ(to_file.status, 0) << option;
    EXPECT_EQ(to_file.err, "") << option;
    EXPECT_NE(to_file.out, "") << option;
    EXPECT_EQ(to_file.out.back(), '\n') << option;

    int pipe_status = -1;
    EXPECT_EQ(run_into_pipe(option, pipe_status), to_file.out) << option;
    EXPECT_EQ(pipe_status, 0) << option;
  }
}

// The diagnostic's words come from the support library's catalogue; its
// translation holds a "%s" that must show as it is.
TEST(CommandFaults, WriteErrorIsTranslated) {
  ChildOptions options;
  options.out = StreamSetup::DevFull;
  // LANGUAGE is ignored in the C locale, so LC_ALL must name another one before LANGUAGE can
  // select the catalogue.
  options.setenv = {"LC_ALL=de_DE.UTF-8", "LANGUAGE=te"};
  // The system's words for ENOSPC depend on the locale, so a child with the same environment
  // supplies them. It uses standard error because standard output is the full device.
  ChildResult system_text = run_in_child(
      [] {
        setlocale(LC_ALL, "");
        fputs(strerror(ENOSPC), stderr);
      },
      options);
  ChildResult child = run_program(VELL_TEST_CATALOGUES_BINARY, {"vell", "--version"}, options);
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(child.err, "vell: వ్రాత దోషం (100%s): " + system_text.err + "\n");
}

} // namespace
