// vell: does nothing, successfully. Arguments are ignored, except that a sole
// "--help" or "--version" prints the help screen or the version banner, and
// then the exit-time check makes sure that the text really reached its
// destination.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <libintl.h>

#include "build_settings.h"
#include "exitcheck.h"
#include "help.h"
#include "progname.h"
#include "stdstreams.h"
#include "translation.h"
#include "version.h"

int main(int argc, char **argv) {
  // Scripts call this in tight loops: anything but exactly one argument
  // touches nothing at all, not even the locale.
  if (argc != 2)
    return 0;

  register_program_name(argv[0]);
  setlocale(LC_ALL, "");
  bindtextdomain(VELL_PACKAGE_SHORT_NAME, VELL_LOCALE_DIRECTORY);
  // The support library's own messages are installed beside the program's;
  // without this binding they would be sought only in the C library's default
  // directory and stay untranslated under any other prefix.
  bindtextdomain(library_domain, VELL_LOCALE_DIRECTORY);
  textdomain(VELL_PACKAGE_SHORT_NAME);
  atexit(finish_standard_output);

  const char *option = argv[1];
  if (strcmp(option, "--help") == 0)
    show_help_and_exit(EXIT_SUCCESS);
  if (strcmp(option, "--version") == 0) {
    const char *author = localized_person_name(VELL_AUTHOR, VELL_AUTHOR);
    print_version_banner(standard_output(), VELL_PROGRAM_NAME, VELL_PACKAGE_NAME, package_version,
                         author, static_cast<const char *>(nullptr));
  }
  return EXIT_SUCCESS;
}
