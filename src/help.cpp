// The help screen of vell. Every text is looked up in the program's default
// domain; lines without placeholders are written as they are, so that a
// translation holding "%" is never taken for a format, and the translation of
// a line with placeholders is its format only when checked_format accepts it.
#include "help.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libintl.h>

#include "build_settings.h"
#include "progname.h"
#include "stdstreams.h"
#include "translation.h"

// Programs of the package whose manual node is not named after the program.
const DocNodeEntry documentation_nodes[] = {
    {"halvt", "Digest commands"},
    {"halvt1", "Digest commands"},
    {"halvt256", "Digest commands"},
    {"halvt512", "Digest commands"},
    {"skarn", "Timed execution"},
    {"tvist", "Renaming and linking"},
    {nullptr, nullptr},
};

namespace {

// Translation reports are asked for in every messages locale but the English
// ones, which are the names that begin with "en_" ("en" alone is not one).
// Compared byte by byte, so a shorter name fails at its terminating NUL.
bool asks_for_translation_reports() {
  const char *name = setlocale(LC_MESSAGES, nullptr);
  if (name == nullptr)
    return false;
  return !(name[0] == 'e' && name[1] == 'n' && name[2] == '_');
}

} // namespace

void show_help_and_exit(int exit_status) {
  printf(program_format("Usage: %s [ignored command line arguments]\n  or:  %s OPTION\n"),
         registered_program_name, registered_program_name);
  printf("%s\n\n", program_text("Exit with a status code indicating success."));
  fputs_unlocked(program_text("      --help        display this help and exit\n"),
                 standard_output());
  fputs_unlocked(program_text("      --version     output version information and exit\n"),
                 standard_output());
  printf(program_format("\nYour shell may have its own version of %s, which usually supersedes\n"
                        "the version described here.  Please refer to your shell's documentation\n"
                        "for details about the options it supports.\n"),
         VELL_PROGRAM_NAME);
  print_documentation_pointers(VELL_PROGRAM_NAME);
  exit(exit_status);
}

void print_documentation_pointers(const char *documented_program) {
  const char *node = documented_program;
  const char *node_suffix = " invocation";
  for (const DocNodeEntry *row = documentation_nodes; row->program != nullptr; row++) {
    if (strcmp(row->program, documented_program) == 0) {
      node = row->node;
      node_suffix = "";
      break;
    }
  }

  printf(program_format("\n%s online help: <%s>\n"), VELL_PACKAGE_NAME, VELL_HOME_PAGE_URL);
  if (asks_for_translation_reports())
    fputs_unlocked(
        program_text("Report any translation bugs to <" VELL_TRANSLATION_TEAMS_URL ">\n"),
        standard_output());
  printf(program_format("Full documentation <%s%s>\n"), VELL_HOME_PAGE_URL, documented_program);
  printf(program_format("or available locally via: info '(stavel) %s%s'\n"), node, node_suffix);
}
