// Locale quotation marks: the choice by character-set name, and the marks
// that real locales get.
#include "quoting.h"

#include <string>

#include <gtest/gtest.h>

#include "quoting_helpers.h"
#include "quoting_internal.h"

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

} // namespace
