// The untranslated help screen of vell, as the tests expect it.
#ifndef VELL_TESTS_HELP_TEXT_H
#define VELL_TESTS_HELP_TEXT_H

#include <string>

#include "build_settings.h"

inline const std::string translation_report_line =
    "Report any translation bugs to <" VELL_TRANSLATION_TEAMS_URL ">\n";

// The screen with usage_name in the usage lines, and the translation-report
// line when the messages locale asks for it.
inline std::string untranslated_help(const std::string &usage_name,
                                     bool asks_for_translation_reports) {
  std::string text = "Usage: " + usage_name +
                     " [ignored command line arguments]\n"
                     "  or:  " +
                     usage_name +
                     " OPTION\n"
                     "Exit with a status code indicating success.\n"
                     "\n"
                     "      --help        display this help and exit\n"
                     "      --version     output version information and exit\n"
                     "\n"
                     "Your shell may have its own version of vell, which usually supersedes\n"
                     "the version described here.  Please refer to your shell's documentation\n"
                     "for details about the options it supports.\n"
                     "\n"
                     "Orbex stavel online help: <" VELL_HOME_PAGE_URL ">\n";
  if (asks_for_translation_reports)
    text += translation_report_line;
  text += "Full documentation <" VELL_HOME_PAGE_URL "vell>\n"
          "or available locally via: info '(stavel) vell invocation'\n";
  return text;
}

#endif
