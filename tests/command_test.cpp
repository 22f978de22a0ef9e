// The command's argument rule on the built binary: only a sole "--help" or
// "--version" prints anything, and only a sole argument sets anything up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "build_settings.h"
#include "command.h"
#include "process.h"

namespace {

// What a run must leave on standard output. Nothing demands an empty text; Help and Banner check
// only how the text begins.
enum class Prints { Nothing, Help, Banner };

struct ArgumentCase {
  const char *description;
  std::vector<std::string> argv;
  Prints prints;
};

// The rows around the two printing ones hold near misses: prefixes such as "--hel", an extended
// "--helpx", other capitals, and a valid option followed or preceded by another argument.
const std::vector<ArgumentCase> argument_cases = {
    {"no arguments", {"vell"}, Prints::Nothing},
    {"--help alone", {"vell", "--help"}, Prints::Help},
    {"--version alone", {"vell", "--version"}, Prints::Banner},
    {"prefix of --help", {"vell", "--hel"}, Prints::Nothing},
    {"prefix of --version", {"vell", "--v"}, Prints::Nothing},
    {"--help extended", {"vell", "--helpx"}, Prints::Nothing},
    {"capitals", {"vell", "--HELP"}, Prints::Nothing},
    {"capital V", {"vell", "--Version"}, Prints::Nothing},
    {"-h", {"vell", "-h"}, Prints::Nothing},
    {"--", {"vell", "--"}, Prints::Nothing},
    {"empty argument", {"vell", ""}, Prints::Nothing},
    {"--help then more", {"vell", "--help", "x"}, Prints::Nothing},
    {"--version then more", {"vell", "--version", "--version"}, Prints::Nothing},
    {"-- then --help", {"vell", "--", "--help"}, Prints::Nothing},
    {"many arguments", {"vell", "a", "b", "c", "d"}, Prints::Nothing},
};

// A text shorter than the prefix is no error: compare takes at most what the text has, and the
// shorter text then compares unequal.
bool starts_with(const std::string &text, const std::string &prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(CommandArguments, OnlyASoleHelpOrVersionPrints) {
  ChildOptions options;
  options.setenv = {"LC_ALL=C"};
  for (const ArgumentCase &test : argument_cases) {
    ChildResult result = run_program(command_under_test(), test.argv, options);
    ASSERT_TRUE(result.exited) << test.description;
    EXPECT_EQ(result.status, 0) << test.description;
    EXPECT_EQ(result.err, "") << test.description;
    switch (test.prints) {
    case Prints::Nothing:
      EXPECT_EQ(result.out, "") << test.description;
      break;
    case Prints::Help:
      EXPECT_TRUE(starts_with(result.out, "Usage: vell [ignored command line arguments]\n"))
          << test.description << ": " << result.out;
      break;
    case Prints::Banner:
      EXPECT_TRUE(starts_with(result.out, "vell (Orbex stavel) "))
          << test.description << ": " << result.out;
      break;
    }
  }
}

TEST(CommandArguments, EmptyArgumentVectorDoesNothing) {
  ChildResult result = run_program_empty_argv(command_under_test());
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

// A failed write is noticed only by the exit hook, which the sole-option
// paths register and no other path does.
TEST(CommandArguments, FullDeviceFailsOnlyWhenSomethingWasWritten) {
  struct FullDeviceCase {
    std::vector<std::string> argv;
    int status;
    bool reports_write_error;
  };
  // {"vell", "x"} registers the hook as well but writes nothing, so its check passes and the
  // status stays 0 even on the full device.
  const std::vector<FullDeviceCase> cases = {
      {{"vell", "--help"}, 1, true},
      {{"vell", "--version"}, 1, true},
      {{"vell", "x"}, 0, false},
      {{"vell"}, 0, false},
      {{"vell", "--help", "--version"}, 0, false},
      {{"vell", "a", "b", "c"}, 0, false},
  };
  ChildOptions options;
  options.out = StreamSetup::DevFull;
  options.setenv = {"LC_ALL=C"};
  for (const FullDeviceCase &test : cases) {
    // Names the case by its first argument and the number after the program name: {"vell",
    // "--help", "--version"} gives "--help with 2 argument(s)".
    std::string description = test.argv.size() > 1 ? test.argv[1] : "(none)";
    description += " with " + std::to_string(test.argv.size() - 1) + " argument(s)";
    ChildResult result = run_program(command_under_test(), test.argv, options);
    ASSERT_TRUE(result.exited) << description;
    EXPECT_EQ(result.status, test.status) << description;
    if (test.reports_write_error)
      EXPECT_EQ(result.err, "vell: write error: No space left on device\n") << description;
    else
      EXPECT_EQ(result.err, "") << description;
  }

  ChildResult empty = run_program_empty_argv(command_under_test(), options);
  ASSERT_TRUE(empty.exited);
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.err, "");
}

// The probe logs setlocale, bindtextdomain, textdomain and the exit-hook
// registration as the command calls them through the C library.
class SetupCallLog {
public:
  // mkstemp reserves a unique name, and the file is then removed: the probe creates it again on
  // its first logged call, so a missing file means that nothing was logged.
  SetupCallLog() {
    std::string pattern = temporary_pattern("vell-setup-log");
    int fd = mkstemp(pattern.data());
    if (fd >= 0)
      close(fd);
    path_ = pattern;
    unlink(path_.c_str());
  }
  ~SetupCallLog() { unlink(path_.c_str()); }

  ChildOptions options() const {
    ChildOptions options;
    // On the full device a run that printed something would fail through its exit hook, so status
    // 0 also shows that the sole argument "x" wrote nothing.
    options.out = StreamSetup::DevFull;
    // LD_PRELOAD puts the probe's functions ahead of the C library's; the probe finds its log
    // through SETUP_CALL_LOG.
    options.setenv = {"LC_ALL=C", "LD_PRELOAD=" SETUP_CALL_PROBE, "SETUP_CALL_LOG=" + path_};
    return options;
  }

  // What was logged since the last call; the log starts afresh.
  std::string take() {
    // When the file does not exist, the stream stays unopened, no characters are inserted and the
    // result is an empty string.
    std::ifstream file(path_);
    std::stringstream text;
    text << file.rdbuf();
    // The probe appends, so without this the next run's lines would follow the old ones.
    unlink(path_.c_str());
    return text.str();
  }

private:
  std::string path_;
};

TEST(CommandSetup, OnlyASoleArgumentSetsUpLocaleCataloguesAndHook) {
#ifdef VELL_SANITIZE
  GTEST_SKIP() << "the sanitizer run-time must come first; no preloaded probe";
#endif
  SetupCallLog log;
  ChildOptions options = log.options();

  ChildResult one = run_program(command_under_test(), {"vell", "x"}, options);
  ASSERT_TRUE(one.exited);
  EXPECT_EQ(one.status, 0);
  const std::string directory = command_locale_directory();
  // The probe writes the call's name and two arguments separated by spaces, so an empty argument
  // leaves a space before the newline. The comparison is exact, which also fixes the order and the
  // number of the calls.
  std::string expected = "setlocale 6 \n";
  expected += "bindtextdomain stavel " + directory + "\n";
  expected += "bindtextdomain pelfra " + directory + "\n";
  expected += "textdomain stavel \n"
              "atexit  \n";
  EXPECT_EQ(log.take(), expected);

  // Lists with 0, 2 and 3 arguments after the program name; valid options among them must not
  // trigger the set-up either.
  const std::vector<std::vector<std::string>> untouched = {
      {"vell"}, {"vell", "--help", "x"}, {"vell", "--version", "x", "y"}};
  for (const std::vector<std::string> &argv : untouched) {
    ChildResult result = run_program(command_under_test(), argv, options);
    ASSERT_TRUE(result.exited) << argv.size() - 1 << " argument(s)";
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(log.take(), "") << argv.size() - 1 << " argument(s)";
  }

  ChildResult empty = run_program_empty_argv(command_under_test(), options);
  ASSERT_TRUE(empty.exited);
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(log.take(), "");
}

} // namespace
