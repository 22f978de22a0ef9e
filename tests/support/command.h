// The command that the tests of its output run: this build's vell, or another
// build of it that VELL_TEST_COMMAND names, with the catalogue directory built
// into that one in VELL_TEST_COMMAND_LOCALE_DIR (the hermetic check runs the
// tests once more on a command whose catalogue directory holds the package's
// catalogues).
#ifndef VELL_TESTS_COMMAND_H
#define VELL_TESTS_COMMAND_H

const char *command_under_test();
const char *command_locale_directory();

#endif
