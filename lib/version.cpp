// The version banner, the bug-report pointers and the choice of an author's
// displayed name. The banner's texts are the support library's own messages;
// only the version line and the copyright format are fixed.
#include "version.h"

#include <clocale>
#include <libintl.h>

#include "build_settings.h"
#include "localeinfo.h"
#include "stdstreams.h"
#include "translation.h"

const char *package_version = VELL_PACKAGE_VERSION;

const char copyright_format[] = "Copyright %s %d " VELL_COPYRIGHT_HOLDER;

namespace {

// The list entry points read at most this many names; with that many the
// banner shows nine and "and others".
constexpr size_t listed_author_limit = 10;

// The "Written by" line. Each count has its own message, so that a translation
// can order and punctuate the names as its language does.
void print_authors(FILE *out, const char *const *names, size_t count) {
  switch (count) {
  case 0:
    break;
  case 1:
    fprintf(out, library_format("Written by %s.\n"), names[0]);
    break;
  case 2:
    fprintf(out, library_format("Written by %s and %s.\n"), names[0], names[1]);
    break;
  case 3:
    fprintf(out, library_format("Written by %s, %s, and %s.\n"), names[0], names[1], names[2]);
    break;
  case 4:
    fprintf(out, library_format("Written by %s, %s, %s,\nand %s.\n"), names[0], names[1], names[2],
            names[3]);
    break;
  case 5:
    fprintf(out, library_format("Written by %s, %s, %s,\n%s, and %s.\n"), names[0], names[1],
            names[2], names[3], names[4]);
    break;
  case 6:
    fprintf(out, library_format("Written by %s, %s, %s,\n%s, %s, and %s.\n"), names[0], names[1],
            names[2], names[3], names[4], names[5]);
    break;
  case 7:
    fprintf(out, library_format("Written by %s, %s, %s,\n%s, %s, %s, and %s.\n"), names[0],
            names[1], names[2], names[3], names[4], names[5], names[6]);
    break;
  case 8:
    fprintf(out, library_format("Written by %s, %s, %s,\n%s, %s, %s, %s,\nand %s.\n"), names[0],
            names[1], names[2], names[3], names[4], names[5], names[6], names[7]);
    break;
  case 9:
    fprintf(out, library_format("Written by %s, %s, %s,\n%s, %s, %s, %s,\n%s, and %s.\n"), names[0],
            names[1], names[2], names[3], names[4], names[5], names[6], names[7], names[8]);
    break;
  default:
    // Ten or more: the tenth and later names are never read.
    fprintf(out, library_format("Written by %s, %s, %s,\n%s, %s, %s, %s,\n%s, %s, and others.\n"),
            names[0], names[1], names[2], names[3], names[4], names[5], names[6], names[7],
            names[8]);
    break;
  }
}

} // namespace

void print_version_banner_counted(FILE *out, const char *command, const char *package_label,
                                  const char *version_text, const char *const *author_list,
                                  size_t author_count) {
  if (command != nullptr)
    fprintf(out, "%s (%s) %s\n", command, package_label, version_text);
  else
    fprintf(out, "%s %s\n", package_label, version_text);

  fprintf(out, library_format("Packaged by %s (%s)\n"), VELL_PACKAGER, VELL_PACKAGER_VERSION);

  fprintf(out, copyright_format, library_text("(C)"), VELL_COPYRIGHT_YEAR);
  fputc_unlocked('\n', out);

  fprintf(out, library_format(VELL_LICENCE_NOTICE), VELL_LICENCE_URL);
  fputc_unlocked('\n', out);

  print_authors(out, author_list, author_count);
}

void print_version_banner_array(FILE *out, const char *command, const char *package_label,
                                const char *version_text, const char *const *author_list) {
  size_t count = 0;
  while (author_list[count] != nullptr)
    count++;
  print_version_banner_counted(out, command, package_label, version_text, author_list, count);
}

void print_version_banner_list(FILE *out, const char *command, const char *package_label,
                               const char *version_text, va_list author_list) {
  const char *names[listed_author_limit];
  size_t count = 0;
  // Stops at the limit before taking another argument: a caller may pass
  // more names than are shown without any being read past the tenth.
  while (count < listed_author_limit) {
    const char *name = va_arg(author_list, const char *);
    if (name == nullptr)
      break;
    names[count++] = name;
  }
  print_version_banner_counted(out, command, package_label, version_text, names, count);
}

void print_version_banner(FILE *out, const char *command, const char *package_label,
                          const char *version_text, ...) {
  va_list author_list;
  va_start(author_list, version_text);
  print_version_banner_list(out, command, package_label, version_text, author_list);
  va_end(author_list);
}

void print_bug_report_pointers() {
  fputc_unlocked('\n', standard_output());
  printf(library_format("Report bugs to: %s\n"), VELL_BUG_REPORT_ADDRESS);
  printf(library_format("%s home page: <%s>\n"), VELL_PACKAGE_NAME, VELL_HOME_PAGE_URL);
  printf(library_format("General help using Orbex software: <%s>\n"), VELL_GENERAL_HELP_URL);
}

const char *localized_person_name(const char *ascii_name, const char *utf8_name) {
  // The empty message id is the key of a catalogue's header entry, never a
  // translation of a name.
  if (ascii_name[0] != '\0') {
    const char *translation = program_text(ascii_name);
    // The lookup hands back its argument when it has no translation, so any
    // other pointer is a translation, even one spelled like the original.
    if (translation != ascii_name)
      return translation;
  }
  if (ascii_casecmp(current_charset_name(), "UTF-8") == 0)
    return utf8_name;
  return ascii_name;
}
