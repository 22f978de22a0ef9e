// The main of every test program. Before any test runs it fixes the
// environment that children inherit, so that a test program gives the same
// results under CTest and when started by hand, whatever the shell it is
// started from and whatever is installed on the machine:
//   - LOCPATH names the locales generated into the build tree;
//   - no locale variable of the caller's is left: each test sets its own;
//   - LANGUAGE=C, so that no message catalogue is used unless a test asks for
//     one by naming its language in LANGUAGE (a catalogue directory bound by
//     the program, or the C library's default one, may hold the package's
//     own catalogues once it is installed);
//   - nothing else that redirects the C library's character-set conversions.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void use_hermetic_environment() {
  setenv("LOCPATH", TEST_LOCALE_DIR, 1);
  for (const char *name :
       {"LC_ALL", "LANG", "LC_CTYPE", "LC_MESSAGES", "LC_COLLATE", "LC_NUMERIC", "LC_TIME",
        "LC_MONETARY", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT",
        "LC_IDENTIFICATION", "GCONV_PATH", "OUTPUT_CHARSET"})
    unsetenv(name);
  setenv("LANGUAGE", "C", 1);
}

} // namespace

int main(int argc, char **argv) {
  use_hermetic_environment();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
