// The shipped catalogues (compiled from po/ into this build) as the support
// library uses them: the quotation marks a translation sets, which the command
// itself never shows, and the library's messages in the translated languages.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <string>

#include <gtest/gtest.h>

#include "process.h"
#include "quoting.h"

namespace {

// Runs body in a child with LC_ALL=locale and the domain pelfra bound to the
// build's catalogues; the child's stdout comes back.
std::string in_locale(const char *locale, void (*body)()) {
  ChildOptions options;
  options.setenv = {std::string("LC_ALL=") + locale};
  options.unsetenv = {"LANGUAGE"};
  ChildResult result = run_in_child(
      [body] {
        setlocale(LC_ALL, "");
        bindtextdomain("pelfra", PACKAGE_LOCALE_DIR);
        body();
      },
      options);
  EXPECT_TRUE(result.exited && result.status == 0) << locale << ": " << result.err;
  return result.out;
}

void print_quoted_name() { fputs(quote_message("name"), stdout); }

void print_library_messages() {
  printf("%s|%s|%s|%s", dcgettext("pelfra", "write error", LC_MESSAGES),
         dcgettext("pelfra", "memory exhausted", LC_MESSAGES),
         dcgettext("pelfra", "Unknown system error", LC_MESSAGES),
         dcgettext("pelfra", "(C)", LC_MESSAGES));
}

TEST(PackageCatalogues, TranslationsSetTheQuotationMarks) {
  struct Case {
    const char *locale;
    const char *expected;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "\xE2\x80\x9E"
                      "name"
                      "\xE2\x80\x9C"}, // „name“
      // « name », converted to the locale's Latin-1, no-break spaces inside.
      {"fr_FR.ISO-8859-1", "\xAB\xA0"
                           "name"
                           "\xA0\xBB"},
      // No English catalogue: the character set's own marks.
      {"en_US.UTF-8", "\xE2\x80\x98"
                      "name"
                      "\xE2\x80\x99"},
      {"C", "'name'"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(in_locale(c.locale, print_quoted_name), c.expected) << c.locale;
}

TEST(PackageCatalogues, LibraryMessagesAreTranslated) {
  EXPECT_EQ(in_locale("de_DE.UTF-8", print_library_messages),
            "Schreibfehler|Speicher ersch\xC3\xB6pft|Unbekannter Systemfehler|\xC2\xA9");
  EXPECT_EQ(in_locale("fr_FR.ISO-8859-1", print_library_messages),
            "erreur d'\xE9"
            "criture|m\xE9moire \xE9puis\xE9"
            "e|Erreur syst\xE8me inconnue|\xA9");
}

} // namespace
