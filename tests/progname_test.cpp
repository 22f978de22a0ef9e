/*
 * Checks which parts of the invoked path register_program_name keeps as the full and short program
 * names, and what it does with a null pointer. The names live in process-wide globals, two of them
 * the C library's own, so each test sets them before reading them. A null name ends in abort, so
 * those tests run in a child process and judge it by its output and the way it ended.
 */
#include "progname.h"

#include <cerrno>
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "process.h"

namespace {

struct NameCase {
  const char *invoked_as;
  const char *full_name;  // registered_program_name and program_invocation_name
  const char *short_name; // program_invocation_short_name
};

// The directory is dropped from the full name only when it ends in "/.libs/", and only then is a
// leading "lt-" dropped too: "src/.libs/lt-vell" gives "vell", but ".libs/lt-vell" has no slash
// before ".libs" and stays whole. The short name is what follows the last slash of the full name.
const NameCase name_cases[] = {
    {"vell", "vell", "vell"},
    {"/usr/bin/vell", "/usr/bin/vell", "vell"},
    {"src/.libs/lt-vell", "vell", "vell"},
    {"src/.libs/vell", "vell", "vell"},
    {"/.libs/vell", "vell", "vell"},
    {".libs/lt-vell", ".libs/lt-vell", "lt-vell"},
    {"src/lt-vell", "src/lt-vell", "lt-vell"},
    {"/usr/bin/", "/usr/bin/", ""},
    {"x/.libs/lt-", "", ""},
    {"/a/.libs/", "", ""},
    {"lt-vell", "lt-vell", "lt-vell"},
    {"a//.libs/x", "x", "x"},
    {"x/.libs/lt", "lt", "lt"},
    {"x/.libs/l", "l", "l"},
    {"src/.libsx/lt-vell", "src/.libsx/lt-vell", "lt-vell"},
    {"src/libs/lt-vell", "src/libs/lt-vell", "lt-vell"},
    {"", "", ""},
};

TEST(RegisterProgramName, ChoosesNamesAsTheTableSays) {
  for (const NameCase &name_case : name_cases) {
    // A copy, so that the pointers can be shown to point into the argument.
    std::string argument = name_case.invoked_as;
    register_program_name(argument.c_str());
    const char *begin = argument.c_str();
    const char *end = begin + argument.size();
    SCOPED_TRACE(name_case.invoked_as);
    EXPECT_STREQ(registered_program_name, name_case.full_name);
    EXPECT_STREQ(program_invocation_name, name_case.full_name);
    EXPECT_STREQ(program_invocation_short_name, name_case.short_name);
    EXPECT_STREQ(program_short_name(), name_case.short_name);
    for (const char *stored :
         {registered_program_name, static_cast<const char *>(program_invocation_name),
          static_cast<const char *>(program_invocation_short_name)}) {
      EXPECT_GE(stored, begin);
      // The end itself is allowed: for "/usr/bin/" the short name is empty and points at the
      // terminating NUL.
      EXPECT_LE(stored, end);
    }
    EXPECT_EQ(registered_program_name, program_invocation_name);
  }
}

TEST(RegisterProgramName, SecondCallReplacesAllThreeNames) {
  static const char first[] = "/opt/first";
  static const char second[] = "second";
  register_program_name(first);
  register_program_name(second);
  // Compares pointers, not text: the name must be stored without copying.
  EXPECT_EQ(registered_program_name, second);
  EXPECT_EQ(program_invocation_name, second);
  EXPECT_EQ(program_invocation_short_name, second);
}

TEST(ProgramShortName, ReadsTheCurrentShortNameOfTheCLibrary) {
  static char replaced[] = "replaced";
  program_invocation_short_name = replaced;
  EXPECT_EQ(program_short_name(), replaced);
}

TEST(RegisterProgramName, NullNameWritesTheFixedTextAndAborts) {
  ChildResult result = run_in_child([] {
    register_program_name("before");
    register_program_name(nullptr);
  });
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(result.signal, SIGABRT);
  const std::string expected = "A NULL argv[0] was passed through an exec system call.\n";
  EXPECT_EQ(expected.size(), 55u);
  EXPECT_EQ(result.err, expected);
  EXPECT_EQ(result.out, "");
}

TEST(RegisterProgramName, NullNameStoresNothing) {
  // The abort is caught in the child, which then shows what it still holds.
  ChildResult result = run_in_child([] {
    static const char before[] = "/bin/before";
    register_program_name(before);
    // The handler must not return, or abort would still kill the child.
    signal(SIGABRT, [](int) {
      fprintf(stdout, "%s|%s|%s", registered_program_name, program_invocation_name,
              program_invocation_short_name);
      // _exit does not flush stdio buffers, so the text would be lost without this.
      fflush(stdout);
      _exit(0);
    });
    register_program_name(nullptr);
  });
  EXPECT_EQ(result.out, "/bin/before|/bin/before|before");
}

} // namespace
