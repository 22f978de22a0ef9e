// Locale quotation marks: the choice by character-set name, and the marks
// that real locales get.
#include "quoting.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <libintl.h>
#include <locale.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"
#include "quoting_helpers.h"
#include "quoting_internal.h"
#include "translation.h"

namespace {

const std::string utf8_open = "\xE2\x80\x98";
const std::string utf8_close = "\xE2\x80\x99";
const std::string gb_open = "\xA1\xAE";
const std::string gb_close = "\xA1\xAF";

struct MarkCase {
  const char *charset;
  std::string locale_open, locale_close;   // STYLE_LOCALE
  std::string clocale_open, clocale_close; // STYLE_CLOCALE
};

TEST(QuoteMarks, ChosenByTheExactCharsetName) {
  const MarkCase cases[] = {
      {"UTF-8", utf8_open, utf8_close, utf8_open, utf8_close},
      {"utf-8", utf8_open, utf8_close, utf8_open, utf8_close},
      {"Utf-8", utf8_open, utf8_close, utf8_open, utf8_close},
      {"GB18030", gb_open, gb_close, gb_open, gb_close},
      {"gb18030", gb_open, gb_close, gb_open, gb_close},
      {"UTF8", "'", "'", "\"", "\""},
      {"utf-16", "'", "'", "\"", "\""},
      {"UTF-8 ", "'", "'", "\"", "\""},
      {"UTF-", "'", "'", "\"", "\""},
      {"GBK", "'", "'", "\"", "\""},
      {"GB2312", "'", "'", "\"", "\""},
      {"GB180300", "'", "'", "\"", "\""},
      {"ASCII", "'", "'", "\"", "\""},
      {"ANSI_X3.4-1968", "'", "'", "\"", "\""},
  };
  for (const MarkCase &c : cases) {
    SCOPED_TRACE(c.charset);
    EXPECT_EQ(c_literal(charset_quote_mark(c.charset, "`", STYLE_LOCALE)),
              c_literal(c.locale_open));
    EXPECT_EQ(c_literal(charset_quote_mark(c.charset, "'", STYLE_LOCALE)),
              c_literal(c.locale_close));
    EXPECT_EQ(c_literal(charset_quote_mark(c.charset, "`", STYLE_CLOCALE)),
              c_literal(c.clocale_open));
    EXPECT_EQ(c_literal(charset_quote_mark(c.charset, "'", STYLE_CLOCALE)),
              c_literal(c.clocale_close));
    // Only the first byte of the id is read: anything but a grave accent
    // asks for the closing mark.
    EXPECT_EQ(c_literal(charset_quote_mark(c.charset, "x", STYLE_LOCALE)),
              c_literal(c.locale_close));
    EXPECT_EQ(c_literal(charset_quote_mark(c.charset, "`x", STYLE_LOCALE)),
              c_literal(c.locale_open));
    // Other styles count as STYLE_LOCALE.
    EXPECT_EQ(c_literal(charset_quote_mark(c.charset, "`", STYLE_C)), c_literal(c.locale_open));
  }
}

struct LocaleMarks {
  const char *locale;
  std::string open, close; // STYLE_LOCALE
  std::string clocale;     // both marks of STYLE_CLOCALE, when ASCII
};

TEST(QuoteMarks, RealLocalesGetTheirCharsetsMarks) {
  const LocaleMarks cases[] = {
      {"C", "'", "'", "\""},
      {"en_US.UTF-8", utf8_open, utf8_close, ""},
      {"C.UTF-8", utf8_open, utf8_close, ""},
      {"zh_CN.GB18030", gb_open, gb_close, ""},
      {"fr_FR.ISO-8859-1", "'", "'", "\""},
      {"ja_JP.SJIS", "'", "'", "\""},
      // A locale whose character set has no name: current_charset_name
      // answers "ASCII".
      {"POSIX_NOCODESET", "'", "'", "\""},
  };
  for (const LocaleMarks &c : cases) {
    SCOPED_TRACE(c.locale);
    ScopedLocale locale(c.locale);
    ASSERT_TRUE(locale.ok());
    EXPECT_EQ(c_literal(locale_quote_mark("`", STYLE_LOCALE)), c_literal(c.open));
    EXPECT_EQ(c_literal(locale_quote_mark("'", STYLE_LOCALE)), c_literal(c.close));
    std::string clocale_open = c.clocale.empty() ? c.open : c.clocale;
    std::string clocale_close = c.clocale.empty() ? c.close : c.clocale;
    EXPECT_EQ(c_literal(locale_quote_mark("`", STYLE_CLOCALE)), c_literal(clocale_open));
    EXPECT_EQ(c_literal(locale_quote_mark("'", STYLE_CLOCALE)), c_literal(clocale_close));
  }
}

// "a" in STYLE_LOCALE and STYLE_CLOCALE with the marks looked up afresh, as
// the engine would look them up on every call.
std::string looked_up_afresh() {
  std::string both;
  for (QuoteStyle style : {STYLE_LOCALE, STYLE_CLOCALE}) {
    std::string marks[2];
    for (int closing = 0; closing < 2; ++closing) {
      const char *id = closing ? "'" : "`";
      const char *translation = dcgettext(library_domain, id, LC_MESSAGES);
      marks[closing] = translation == id ? locale_quote_mark(id, style) : translation;
    }
    both += (both.empty() ? "" : " ") + marks[0] + "a" + marks[1];
  }
  return both;
}

std::string rendered() {
  return render_arg("a", false, {STYLE_LOCALE}) + " " + render_arg("a", false, {STYLE_CLOCALE});
}

struct MarkStep {
  const char *what;
  std::function<void()> change;
  std::string expected; // "a" in STYLE_LOCALE, a blank, "a" in STYLE_CLOCALE
};

// Binds the library's domain to the test catalogues through another
// directory, so that the binding changes whatever it was: a lookup after it
// forgets the translations that it had found.
void rebind_test_catalogues() {
  bindtextdomain(library_domain, TEST_BINARY_DIR);
  bindtextdomain(library_domain, TEST_CATALOGUE_DIR);
}

// The marks are kept between calls, so every change that can give a lookup
// another answer must be seen: each step makes a change, renders twice and
// compares with a lookup made afresh. The C library itself keeps a
// translation that it has found until its count of catalogue changes moves,
// whatever LANGUAGE says meanwhile (the step that removes it).
TEST(QuoteMarks, KeptMarksFollowEveryChangeALookupDependsOn) {
  static char language[] = "LANGUAGE=tq";
  static char replaced_language[] = "LANGUAGE=tq";
  static char *replaced_environment[] = {replaced_language, nullptr};
  static char **saved_environment;
  // Made from the global locale: newlocale keeps blocks that the leak
  // checker reports.
  static locale_t own_locale;
  const std::string utf8 = utf8_open + "a" + utf8_close + " " + utf8_open + "a" + utf8_close;
  const std::string ascii = "'a' \"a\"";
  const std::string translated = "<<a>> <<a>>";
  const std::vector<MarkStep> steps = {
      {"the C locale", [] {}, ascii},
      {"setlocale", [] { setlocale(LC_ALL, "de_DE.UTF-8"); }, utf8},
      {"LANGUAGE set, no catalogue bound", [] { setenv("LANGUAGE", "te", 1); }, utf8},
      {"bindtextdomain, no marks in te", [] { bindtextdomain(library_domain, TEST_CATALOGUE_DIR); },
       utf8},
      {"LANGUAGE changed", [] { putenv(language); }, translated},
      {"bindtextdomain elsewhere", [] { bindtextdomain(library_domain, TEST_BINARY_DIR); }, utf8},
      {"LC_CTYPE alone", [] { setlocale(LC_CTYPE, "fr_FR.ISO-8859-1"); }, ascii},
      {"bound again, LANGUAGE te",
       [] {
         bindtextdomain(library_domain, TEST_CATALOGUE_DIR);
         memcpy(language + 9, "te", 2);
       },
       ascii},
      {"LANGUAGE's text changed in place", [] { memcpy(language + 9, "tq", 2); }, translated},
      {"LC_MESSAGES alone", [] { setlocale(LC_MESSAGES, "C"); }, ascii},
      // The lookups ignore LANGUAGE in the "C" locale, and so may the record.
      {"LANGUAGE changed in the C locale", [] { memcpy(language + 9, "te", 2); }, ascii},
      {"LANGUAGE back in the C locale", [] { memcpy(language + 9, "tq", 2); }, ascii},
      {"a thread's own locale", [] { uselocale(own_locale); }, translated},
      {"the global locale again", [] { uselocale(LC_GLOBAL_LOCALE); }, ascii},
      {"LC_MESSAGES back", [] { setlocale(LC_MESSAGES, "de_DE.UTF-8"); }, translated},
      // LANGUAGE is found again at its place in environ: what moves it or
      // takes its place must be seen there. The lookups keep a translation
      // that they found whatever LANGUAGE says later, so each step that
      // matters goes from te, which has no marks, to tq.
      {"bound anew, LANGUAGE te once more",
       [] {
         rebind_test_catalogues();
         memcpy(language + 9, "te", 2);
       },
       ascii},
      {"a variable added after LANGUAGE", [] { setenv("VELL_BEHIND", "1", 1); }, ascii},
      {"environ replaced, LANGUAGE tq",
       [] {
         saved_environment = environ;
         environ = replaced_environment;
       },
       translated},
      {"environ back, bound anew",
       [] {
         environ = saved_environment;
         rebind_test_catalogues();
       },
       ascii},
      {"a variable ahead of LANGUAGE taken out, LANGUAGE tq",
       [] {
         unsetenv("VELL_AHEAD");
         memcpy(language + 9, "tq", 2);
       },
       translated},
      {"LANGUAGE removed", [] { unsetenv("LANGUAGE"); }, translated},
      {"the environment cleared", [] { clearenv(); }, translated},
  };
  ChildOptions options;
  options.unsetenv = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  ChildResult result = run_in_child(
      [&steps] {
        // A directory without catalogues, so that none installed on the
        // machine answers before the steps bind one.
        bindtextdomain(library_domain, TEST_BINARY_DIR);
        setlocale(LC_ALL, "en_US.UTF-8");
        own_locale = duplocale(LC_GLOBAL_LOCALE);
        setlocale(LC_ALL, "C");
        setenv("VELL_AHEAD", "1", 1);
        for (const MarkStep &step : steps) {
          step.change();
          std::string first = rendered();
          printf("%s|%s|%s|%s\n", step.what, first.c_str(), rendered().c_str(),
                 looked_up_afresh().c_str());
        }
      },
      options);
  ASSERT_TRUE(result.exited) << result.err;
  EXPECT_EQ(result.status, 0) << result.err;
  std::string expected;
  for (const MarkStep &step : steps)
    expected += std::string(step.what) + "|" + step.expected + "|" + step.expected + "|" +
                step.expected + "\n";
  EXPECT_EQ(result.out, expected);
}

// Translated marks may be longer than a charset's: each is stored whole,
// whether the call stores a name at once or a pass writes it, and a buffer
// a byte too short gets the length alone.
TEST(QuoteMarks, TranslatedOpeningMarksOfFourAndSixBytesAreStoredWhole) {
  const struct {
    const char *language, *open;
  } cases[] = {{"tm", "\xF0\x9F\x99\xB6"}, {"tn", "<<<<<<"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.language);
    ChildOptions options;
    options.unsetenv = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    ChildResult result = run_in_child(
        [&] {
          bindtextdomain(library_domain, TEST_CATALOGUE_DIR);
          setlocale(LC_ALL, "en_US.UTF-8");
          setenv("LANGUAGE", c.language, 1);
          printf("%s|%s|%s\n", quote_styled_slot(1, STYLE_LOCALE, "name"),
                 quote_styled_slot(2, STYLE_CLOCALE, "a'b"),
                 quote_styled_slot(3, STYLE_LOCALE, ""));
          QuotingOptions locale_style = {};
          locale_style.style = STYLE_LOCALE;
          const size_t needed = strlen(c.open) + 6;
          char buffer[16];
          for (size_t size : {needed, needed - 1}) {
            memset(buffer, '#', sizeof buffer);
            size_t length = quote_into_buffer(buffer, size, "name", 4, &locale_style);
            printf("%zu %s|", length, size > length ? buffer : "");
          }
        },
        options);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string open = c.open, quoted = open + "name'";
    EXPECT_EQ(c_literal(result.out), c_literal(quoted + "|" + open + "a\\'b'|" + open + "'\n" +
                                               std::to_string(quoted.size()) + " " + quoted + "|" +
                                               std::to_string(quoted.size()) + " |"));
  }
}

// The kept marks are one record for the process: threads that quote at once,
// one in a locale of its own and one in the global locale, each get the marks
// of their own locale on every call, whoever refreshed the record last.
TEST(QuoteMarks, ThreadsInDifferentLocalesEachGetTheirOwnMarks) {
  const std::string utf8 = utf8_open + "a" + utf8_close + " " + utf8_open + "a" + utf8_close;
  const std::string ascii = "'a' \"a\"";
  ChildOptions options;
  options.unsetenv = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  ChildResult result = run_in_child(
      [&] {
        bindtextdomain(library_domain, TEST_BINARY_DIR);
        setlocale(LC_ALL, "en_US.UTF-8");
        locale_t own_locale = duplocale(LC_GLOBAL_LOCALE);
        setlocale(LC_ALL, "C");
        int wrong[2] = {0, 0};
        auto quote_many = [&](int which, locale_t locale, const std::string &expected) {
          uselocale(locale);
          for (int call = 0; call < 20000; ++call)
            if (rendered() != expected)
              ++wrong[which];
        };
        std::thread in_own_locale(quote_many, 0, own_locale, utf8);
        std::thread in_global_locale(quote_many, 1, LC_GLOBAL_LOCALE, ascii);
        in_own_locale.join();
        in_global_locale.join();
        freelocale(own_locale);
        printf("%d %d\n", wrong[0], wrong[1]);
      },
      options);
  ASSERT_TRUE(result.exited) << result.err;
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "0 0\n");
}

} // namespace
