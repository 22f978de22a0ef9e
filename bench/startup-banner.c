/* The C-library work of "vell --version" without the support library: the
 * same set-up, the same catalogue lookups and formatted writes of the banner,
 * and an exit hook that closes both standard streams. Its instruction count is
 * the floor that the real command's banner path is measured against. */
#include <langinfo.h>
#include <libintl.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "build_settings.h"

static void close_standard_streams(void) {
  if (fclose(stdout) != 0)
    _exit(1);
  if (fclose(stderr) != 0)
    _exit(1);
}

static const char *library_text(const char *message_id) {
  return dcgettext("pelfra", message_id, LC_MESSAGES);
}

int main(int argc, char **argv) {
  if (argc != 2)
    return 0;
  setlocale(LC_ALL, "");
  bindtextdomain(VELL_PACKAGE_SHORT_NAME, VELL_LOCALE_DIRECTORY);
  bindtextdomain("pelfra", VELL_LOCALE_DIRECTORY);
  textdomain(VELL_PACKAGE_SHORT_NAME);
  atexit(close_standard_streams);
  if (strcmp(argv[1], "--version") != 0)
    return 0;

  static const char ascii_name[] = VELL_AUTHOR;
  static const char utf8_name[] = VELL_AUTHOR;
  const char *author = dcgettext(NULL, ascii_name, LC_MESSAGES);
  if (author == ascii_name && strcasecmp(nl_langinfo(CODESET), "UTF-8") == 0)
    author = utf8_name;

  printf("%s (%s) %s\n", VELL_PROGRAM_NAME, VELL_PACKAGE_NAME, VELL_PACKAGE_VERSION);
  printf(library_text("Packaged by %s (%s)\n"), VELL_PACKAGER, VELL_PACKAGER_VERSION);
  printf("Copyright %s %d " VELL_COPYRIGHT_HOLDER, library_text("(C)"), VELL_COPYRIGHT_YEAR);
  fputc_unlocked('\n', stdout);
  printf(library_text(VELL_LICENCE_NOTICE), VELL_LICENCE_URL);
  fputc_unlocked('\n', stdout);
  printf(library_text("Written by %s.\n"), author);
  return 0;
}
