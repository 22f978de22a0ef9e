// The quoting engine: every style on a table of typical arguments, the
// further cases, the buffer contract for every buffer size, the accelerated
// engine against the rules alone, and per-byte sweeps of the byte classes.
#include "quoting.h"

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libintl.h>

#include "guarded_memory.h"
#include "process.h"
#include "quoting_helpers.h"
#include "quoting_internal.h"

using namespace std::string_literals;

namespace {

struct Expected {
  std::string bytes;
  size_t length; // the expected length again, to catch a mistyped literal
};

struct StyleRow {
  const char *name;
  std::string arg;
  bool explicit_size;
  int flags;
  const char *locale;
  Expected results[5];
};

void check_style_rows(const std::vector<StyleRow> &rows, const QuoteStyle (&styles)[5]) {
  for (const StyleRow &row : rows) {
    ScopedLocale locale(row.locale);
    ASSERT_TRUE(locale.ok()) << row.locale;
    for (int column = 0; column < 5; ++column) {
      SCOPED_TRACE(std::string(row.name) + ", style " + quoting_style_names[styles[column]]);
      const Expected &expected = row.results[column];
      ASSERT_EQ(expected.bytes.size(), expected.length) << "mistyped expectation";
      RenderRequest request;
      request.style = styles[column];
      request.flags = row.flags;
      std::string got = render_arg(row.arg, row.explicit_size, request);
      EXPECT_EQ(c_literal(got), c_literal(expected.bytes));
    }
  }
}

const char *const C = "C";
const char *const UTF8 = "en_US.UTF-8";

TEST(QuoteEngineStyles, ShellStylesOnTypicalArguments) {
  const QuoteStyle styles[5] = {STYLE_LITERAL, STYLE_SHELL, STYLE_SHELL_ALWAYS, STYLE_SHELL_ESCAPE,
                                STYLE_SHELL_ESCAPE_ALWAYS};
  std::vector<StyleRow> rows = {
      {"empty", "", false, 0, C, {{"", 0}, {"''", 2}, {"''", 2}, {"''", 2}, {"''", 2}}},
      {"a b",
       "a b",
       false,
       0,
       C,
       {{"a b", 3}, {"'a b'", 5}, {"'a b'", 5}, {"'a b'", 5}, {"'a b'", 5}}},
      {"it's",
       "it's",
       false,
       0,
       C,
       {{"it's", 4}, {"\"it's\"", 6}, {"\"it's\"", 6}, {"\"it's\"", 6}, {"\"it's\"", 6}}},
      {"it's newline",
       "it's\n",
       false,
       0,
       C,
       {{"it's\n", 5},
        {"'it'\\''s\n'", 10},
        {"'it'\\''s\n'", 10},
        {"'it'\\''s'$'\\n'", 14},
        {"'it'\\''s'$'\\n'", 14}}},
      {"don't #1",
       "don't #1",
       false,
       0,
       C,
       {{"don't #1", 8},
        {"'don'\\''t #1'", 13},
        {"'don'\\''t #1'", 13},
        {"'don'\\''t #1'", 13},
        {"'don'\\''t #1'", 13}}},
      {"a newline b",
       "a\nb",
       false,
       0,
       C,
       {{"a\nb", 3}, {"'a\nb'", 5}, {"'a\nb'", 5}, {"'a'$'\\n''b'", 11}, {"'a'$'\\n''b'", 11}}},
      {"control 01",
       "\x01",
       false,
       0,
       C,
       {{"\x01", 1}, {"\x01", 1}, {"'\x01'", 3}, {"''$'\\001'", 9}, {"''$'\\001'", 9}}},
      {"backslash",
       "x\\y",
       false,
       0,
       C,
       {{"x\\y", 3}, {"'x\\y'", 5}, {"'x\\y'", 5}, {"'x\\y'", 5}, {"'x\\y'", 5}}},
      {"#x", "#x", false, 0, C, {{"#x", 2}, {"'#x'", 4}, {"'#x'", 4}, {"'#x'", 4}, {"'#x'", 4}}},
      {"x#", "x#", false, 0, C, {{"x#", 2}, {"x#", 2}, {"'x#'", 4}, {"x#", 2}, {"'x#'", 4}}},
      {"brace", "{", false, 0, C, {{"{", 1}, {"'{'", 3}, {"'{'", 3}, {"'{'", 3}, {"'{'", 3}}},
      {"question mark",
       "?",
       false,
       0,
       C,
       {{"?", 1}, {"'?'", 3}, {"'?'", 3}, {"'?'", 3}, {"'?'", 3}}},
      {"x NUL y",
       "x\0y"s,
       true,
       0,
       C,
       {{"x\0y"s, 3}, {"x\0y"s, 3}, {"'x\0y'"s, 5}, {"'x'$'\\0''y'", 11}, {"'x'$'\\0''y'", 11}}},
      {"x NUL y, elide NUL",
       "x\0y"s,
       true,
       QUOTE_ELIDE_NUL,
       C,
       {{"xy", 2}, {"xy", 2}, {"'xy'", 4}, {"'x'$'\\0''y'", 11}, {"'x'$'\\0''y'", 11}}},
      {"x NUL 1",
       "x\0"
       "1"s,
       true,
       0,
       C,
       {{"x\0"
         "1"s,
         3},
        {"x\0"
         "1"s,
         3},
        {"'x\0"
         "1'"s,
         5},
        {"'x'$'\\0''1'", 11},
        {"'x'$'\\0''1'", 11}}},
      {"e acute, UTF-8",
       "\xC3\xA9",
       false,
       0,
       UTF8,
       {{"\xC3\xA9", 2}, {"\xC3\xA9", 2}, {"'\xC3\xA9'", 4}, {"\xC3\xA9", 2}, {"'\xC3\xA9'", 4}}},
      {"e acute, C",
       "\xC3\xA9",
       false,
       0,
       C,
       {{"\xC3\xA9", 2},
        {"\xC3\xA9", 2},
        {"'\xC3\xA9'", 4},
        {"''$'\\303\\251'", 13},
        {"''$'\\303\\251'", 13}}},
      {"trigraph start",
       "??(",
       false,
       QUOTE_SPLIT_TRIGRAPHS,
       C,
       {{"??(", 3}, {"'??('", 5}, {"'??('", 5}, {"'??('", 5}, {"'??('", 5}}},
  };
  check_style_rows(rows, styles);
}

TEST(QuoteEngineStyles, CAndLocaleStylesOnTypicalArguments) {
  const QuoteStyle styles[5] = {STYLE_C, STYLE_C_MAYBE, STYLE_ESCAPE, STYLE_LOCALE, STYLE_CLOCALE};
  const std::string utf8_marked = "\xE2\x80\x98\xC3\xA9\xE2\x80\x99";
  std::vector<StyleRow> rows = {
      {"empty", "", false, 0, C, {{"\"\"", 2}, {"", 0}, {"", 0}, {"''", 2}, {"\"\"", 2}}},
      {"a b",
       "a b",
       false,
       0,
       C,
       {{"\"a b\"", 5}, {"a b", 3}, {"a b", 3}, {"'a b'", 5}, {"\"a b\"", 5}}},
      {"it's",
       "it's",
       false,
       0,
       C,
       {{"\"it's\"", 6}, {"it's", 4}, {"it's", 4}, {"'it\\'s'", 7}, {"\"it's\"", 6}}},
      {"it's newline",
       "it's\n",
       false,
       0,
       C,
       {{"\"it's\\n\"", 8},
        {"\"it's\\n\"", 8},
        {"it's\\n", 6},
        {"'it\\'s\\n'", 9},
        {"\"it's\\n\"", 8}}},
      {"don't #1",
       "don't #1",
       false,
       0,
       C,
       {{"\"don't #1\"", 10},
        {"don't #1", 8},
        {"don't #1", 8},
        {"'don\\'t #1'", 11},
        {"\"don't #1\"", 10}}},
      {"a newline b",
       "a\nb",
       false,
       0,
       C,
       {{"\"a\\nb\"", 6}, {"\"a\\nb\"", 6}, {"a\\nb", 4}, {"'a\\nb'", 6}, {"\"a\\nb\"", 6}}},
      {"control 01",
       "\x01",
       false,
       0,
       C,
       {{"\"\\001\"", 6}, {"\"\\001\"", 6}, {"\\001", 4}, {"'\\001'", 6}, {"\"\\001\"", 6}}},
      {"backslash",
       "x\\y",
       false,
       0,
       C,
       {{"\"x\\\\y\"", 6}, {"x\\y", 3}, {"x\\\\y", 4}, {"'x\\\\y'", 6}, {"\"x\\\\y\"", 6}}},
      {"#x", "#x", false, 0, C, {{"\"#x\"", 4}, {"#x", 2}, {"#x", 2}, {"'#x'", 4}, {"\"#x\"", 4}}},
      {"x#", "x#", false, 0, C, {{"\"x#\"", 4}, {"x#", 2}, {"x#", 2}, {"'x#'", 4}, {"\"x#\"", 4}}},
      {"brace", "{", false, 0, C, {{"\"{\"", 3}, {"{", 1}, {"{", 1}, {"'{'", 3}, {"\"{\"", 3}}},
      {"question mark",
       "?",
       false,
       0,
       C,
       {{"\"?\"", 3}, {"?", 1}, {"?", 1}, {"'?'", 3}, {"\"?\"", 3}}},
      {"x NUL y",
       "x\0y"s,
       true,
       0,
       C,
       {{"\"x\\0y\"", 6}, {"\"x\\0y\"", 6}, {"x\\0y", 4}, {"'x\\0y'", 6}, {"\"x\\0y\"", 6}}},
      {"x NUL y, elide NUL",
       "x\0y"s,
       true,
       QUOTE_ELIDE_NUL,
       C,
       {{"\"x\\0y\"", 6}, {"\"x\\0y\"", 6}, {"x\\0y", 4}, {"'x\\0y'", 6}, {"\"x\\0y\"", 6}}},
      {"x NUL 1",
       "x\0"
       "1"s,
       true,
       0,
       C,
       {{"\"x\\0001\"", 8},
        {"\"x\\0001\"", 8},
        {"x\\0001", 6},
        {"'x\\0001'", 8},
        {"\"x\\0001\"", 8}}},
      {"e acute, UTF-8",
       "\xC3\xA9",
       false,
       0,
       UTF8,
       {{"\"\xC3\xA9\"", 4}, {"\xC3\xA9", 2}, {"\xC3\xA9", 2}, {utf8_marked, 8}, {utf8_marked, 8}}},
      {"e acute, C",
       "\xC3\xA9",
       false,
       0,
       C,
       {{"\"\\303\\251\"", 10},
        {"\"\\303\\251\"", 10},
        {"\\303\\251", 8},
        {"'\\303\\251'", 10},
        {"\"\\303\\251\"", 10}}},
      {"trigraph start",
       "??(",
       false,
       QUOTE_SPLIT_TRIGRAPHS,
       C,
       {{"\"?\"\"?(\"", 7}, {"\"?\"\"?(\"", 7}, {"??(", 3}, {"'??('", 5}, {"\"??(\"", 5}}},
  };
  check_style_rows(rows, styles);
}

struct Case {
  const char *name;
  const char *locale;
  std::string arg;
  bool explicit_size;
  QuoteStyle style;
  int flags;
  std::string extra; // bytes of extra_quoted
  const char *open_quote;
  const char *close_quote;
  std::string expected;
  size_t length;
};

void check_cases(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScopedLocale locale(c.locale);
    ASSERT_TRUE(locale.ok()) << c.locale;
    ASSERT_EQ(c.expected.size(), c.length) << "mistyped expectation";
    ByteSetWords extra(c.extra);
    RenderRequest request{c.style, c.flags, c.extra.empty() ? nullptr : extra.words, c.open_quote,
                          c.close_quote};
    EXPECT_EQ(c_literal(render_arg(c.arg, c.explicit_size, request)), c_literal(c.expected));
  }
}

TEST(QuoteEngineCases, FurtherCases) {
  const char *lt = "<<";
  const char *gt = ">>";
  std::vector<Case> cases = {
      {"colon set, literal", C, "a:b", false, STYLE_LITERAL, 0, ":", nullptr, nullptr, "a:b", 3},
      {"colon set, shell", C, "a:b", false, STYLE_SHELL, 0, ":", nullptr, nullptr, "'a:b'", 5},
      {"colon set, c", C, "a:b", false, STYLE_C, 0, ":", nullptr, nullptr, "\"a\\:b\"", 6},
      {"colon set, c-maybe: the quoted pass has no set", C, "a:b", false, STYLE_C_MAYBE, 0, ":",
       nullptr, nullptr, "\"a:b\"", 5},
      {"colon set, escape", C, "a:b", false, STYLE_ESCAPE, 0, ":", nullptr, nullptr, "a\\:b", 4},
      {"colon set, locale", C, "a:b", false, STYLE_LOCALE, 0, ":", nullptr, nullptr, "'a\\:b'", 6},
      {"custom, closing text inside", C, "a>>b", false, STYLE_CUSTOM, 0, "", lt, gt, "<<a\\>>b>>",
       9},
      {"custom, overlapping closing texts", C, "a>>>b", false, STYLE_CUSTOM, 0, "", lt, gt,
       "<<a\\>\\>>b>>", 11},
      {"custom, empty closing text", C, "a>>b'", false, STYLE_CUSTOM, 0, "", lt, "", "<<a>>b'", 7},
      {"custom, elide outer until the closing text", C, "a>b>>", false, STYLE_CUSTOM,
       QUOTE_ELIDE_OUTER, "", lt, gt, "<<a>b\\>>>>", 10},
      {"locale, closing mark inside, UTF-8", UTF8,
       "a\xE2\x80\x99"
       "b",
       false, STYLE_LOCALE, 0, "", nullptr, nullptr,
       "\xE2\x80\x98"
       "a\\\xE2\x80\x99"
       "b\xE2\x80\x99",
       12},
      {"locale, elide outer, nothing needs quotes", C, "a b", false, STYLE_LOCALE,
       QUOTE_ELIDE_OUTER, "", nullptr, nullptr, "a b", 3},
      {"locale, elide outer, closing mark needs them", C, "a'b", false, STYLE_LOCALE,
       QUOTE_ELIDE_OUTER, "", nullptr, nullptr, "'a\\'b'", 6},
      {"c-maybe, backslash left bare is escaped when quoted", C, "x\\y\n", false, STYLE_C_MAYBE, 0,
       "", nullptr, nullptr, "\"x\\\\y\\n\"", 8},
      {"c-maybe, double quote", C, "\"", false, STYLE_C_MAYBE, 0, "", nullptr, nullptr, "\"\\\"\"",
       4},
      {"shell-escape-always with elide outer acts as shell", C, "a\nb", false,
       STYLE_SHELL_ESCAPE_ALWAYS, QUOTE_ELIDE_OUTER, "", nullptr, nullptr, "'a\nb'", 5},
      {"escape ignores elide outer", C, "a b\n", false, STYLE_ESCAPE, QUOTE_ELIDE_OUTER, "",
       nullptr, nullptr, "a b\\n", 5},
      {"literal ignores elide outer", C, "a b", false, STYLE_LITERAL, QUOTE_ELIDE_OUTER, "",
       nullptr, nullptr, "a b", 3},
      {"shell-escape closes the segment before a printable character", UTF8, "\n\xC3\xA9", false,
       STYLE_SHELL_ESCAPE, 0, "", nullptr, nullptr, "''$'\\n''\xC3\xA9'", 11},
      {"c, invalid byte", UTF8, "\xFF", false, STYLE_C, 0, "", nullptr, nullptr, "\"\\377\"", 6},
      {"c, character cut short", UTF8, "\xE2\x80", false, STYLE_C, 0, "", nullptr, nullptr,
       "\"\\342\\200\"", 10},
      {"c, invalid bytes before a NUL", UTF8, "\xE2\x80\0z"s, true, STYLE_C, 0, "", nullptr,
       nullptr, "\"\\342\\200\\0z\"", 13},
      {"c, unprintable U+0085", UTF8, "\xC2\x85", false, STYLE_C, 0, "", nullptr, nullptr,
       "\"\\302\\205\"", 10},
      {"shell leaves unprintable U+0085 bare", UTF8, "\xC2\x85", false, STYLE_SHELL, 0, "", nullptr,
       nullptr, "\xC2\x85", 2},
      {"shell, trailing byte equal to a backslash", "ja_JP.SJIS", "\x81\x5C", false, STYLE_SHELL, 0,
       "", nullptr, nullptr, "'\x81\\'", 4},
      {"shell, harmless trailing byte", "ja_JP.SJIS", "\x81\x5D", false, STYLE_SHELL, 0, "",
       nullptr, nullptr, "\x81\x5D", 2},
      {"c, split trigraph ??/", C, "??/", false, STYLE_C, QUOTE_SPLIT_TRIGRAPHS, "", nullptr,
       nullptr, "\"?\"\"?/\"", 7},
      {"c, split trigraph after a third ?", C, "???(", false, STYLE_C, QUOTE_SPLIT_TRIGRAPHS, "",
       nullptr, nullptr, "\"??\"\"?(\"", 8},
      {"c, no trigraph", C, "??x", false, STYLE_C, QUOTE_SPLIT_TRIGRAPHS, "", nullptr, nullptr,
       "\"??x\"", 5},
      {"c, trigraph at the end of an explicit length", C, "??(", true, STYLE_C,
       QUOTE_SPLIT_TRIGRAPHS, "", nullptr, nullptr, "\"?\"\"?(\"", 7},
      {"escape never splits", C, "??/", false, STYLE_ESCAPE, QUOTE_SPLIT_TRIGRAPHS, "", nullptr,
       nullptr, "??/", 3},
      {"locale never splits", C, "??/", false, STYLE_LOCALE, QUOTE_SPLIT_TRIGRAPHS, "", nullptr,
       nullptr, "'??/'", 5},
      {"c, E9 printable in Latin-1", "fr_FR.ISO-8859-1", "\xE9", false, STYLE_C, 0, "", nullptr,
       nullptr, "\"\xE9\"", 3},
      {"c, E9 not printable in C", C, "\xE9", false, STYLE_C, 0, "", nullptr, nullptr, "\"\\351\"",
       6},
      {"locale, GB18030 marks", "zh_CN.GB18030", "a", false, STYLE_CLOCALE, 0, "", nullptr, nullptr,
       "\xA1\xAE"
       "a\xA1\xAF",
       5},
  };
  check_cases(cases);
}

// A pass that omits its quotes must not leave the closing text unescaped
// because it ends up copied as part of a plain run.
TEST(QuoteEngineCases, ClosingTextStartingWithPlainByte) {
  std::vector<Case> cases = {
      {"custom, closing text of letters", C, "xabyab", false, STYLE_CUSTOM, 0, "", "[", "ab",
       "[x\\aby\\abab", 11},
      {"custom, closing text of letters, elide outer", C, "xay", false, STYLE_CUSTOM,
       QUOTE_ELIDE_OUTER, "", "[", "ab", "xay", 3},
  };
  check_cases(cases);
}

// Brace expansion of bash, ksh and zsh: a brace anywhere needs the quotes.
TEST(QuoteEngineCases, ShellQuotesEveryBrace) {
  std::vector<Case> cases = {
      {"list", C, "{a,b}", false, STYLE_SHELL, 0, "", nullptr, nullptr, "'{a,b}'", 7},
      {"sequence", C, "x{1..3}", false, STYLE_SHELL_ESCAPE, 0, "", nullptr, nullptr, "'x{1..3}'",
       9},
      {"closing brace at the end", C, "x}", false, STYLE_SHELL, 0, "", nullptr, nullptr, "'x}'", 4},
      {"elided outer quotes", C, "a{b", false, STYLE_SHELL_ESCAPE_ALWAYS, QUOTE_ELIDE_OUTER, "",
       nullptr, nullptr, "'a{b'", 5},
      {"outside the shell nothing changes", C, "{a,b}", false, STYLE_C_MAYBE, 0, "", nullptr,
       nullptr, "{a,b}", 5},
      // A shell that reads bytes takes a trailing byte for the brace it equals.
      {"trailing brace byte, GB18030", "zh_CN.GB18030", "\xEF\x7D", false, STYLE_SHELL, 0, "",
       nullptr, nullptr, "'\xEF}'", 4},
      {"trailing brace byte after a four-byte character", "zh_CN.GB18030",
       "\x81\x30\x81\x30\x5F\xDF\x7D", false, STYLE_SHELL_ALWAYS, QUOTE_ELIDE_OUTER, "", nullptr,
       nullptr, "'\x81\x30\x81\x30\x5F\xDF}'", 9},
      {"trailing brace byte, Shift_JIS", "ja_JP.SJIS", "\x81\x7B", false, STYLE_SHELL_ESCAPE, 0, "",
       nullptr, nullptr, "'\x81{'", 4},
  };
  check_cases(cases);
}

// The C library reports some sequences near the end of the argument as cut
// short although no byte can complete them (GB18030 81 30 followed by an
// ASCII byte): the bytes that have rules of their own keep them.
TEST(QuoteEngineCases, CutShortSequenceSwallowsNoSpecialByte) {
  const char *gb = "zh_CN.GB18030";
  std::vector<Case> cases = {
      {"quote after 81 30, shell", gb, "\x81\x30'", false, STYLE_SHELL, 0, "", nullptr, nullptr,
       "'\x81"
       "0'\\'''",
       8},
      {"quote after 81 30, literal", gb, "\x81\x30'", false, STYLE_LITERAL, 0, "", nullptr, nullptr,
       "\x81\x30'", 3},
      {"backslash after 81 30, c", gb, "\x81\x30\\", false, STYLE_C, 0, "", nullptr, nullptr,
       "\"\\201\\060\\\\\"", 12},
      {"blank after 81 30, shell", gb, "\x81\x30 ", false, STYLE_SHELL, 0, "", nullptr, nullptr,
       "'\x81"
       "0 '",
       5},
      {"a real cut-short character stays one run", gb, "\x81\x30\x81", false, STYLE_C, 0, "",
       nullptr, nullptr, "\"\\201\\060\\201\"", 14},
      {"UTF-8 cut short before a quote is invalid", UTF8, "\xE2\x80'", false, STYLE_SHELL, 0, "",
       nullptr, nullptr, "'\xE2\x80'\\'''", 8},
  };
  check_cases(cases);
}

// Shell forms that must read back in a shell that reads bytes.
TEST(QuoteEngineCases, DoubleQuoteFormOnlyWhenShellReadsItBack) {
  std::vector<Case> cases = {
      // 81 5C is one printable character whose second byte is a backslash:
      // between double quotes it would escape the closing quote.
      {"trailing backslash byte", "ja_JP.SJIS", "'\x81\x5C", false, STYLE_SHELL, 0, "", nullptr,
       nullptr, "''\\''\x81\\'", 8},
      {"trailing grave accent byte", "ja_JP.SJIS", "'\x83\x60", false, STYLE_SHELL_ALWAYS, 0, "",
       nullptr, nullptr, "''\\''\x83`'", 8},
      {"harmless trailing byte", "ja_JP.SJIS", "'\x81\x5D", false, STYLE_SHELL, 0, "", nullptr,
       nullptr, "\"'\x81\x5D\"", 5},
      {"UTF-8 character", UTF8, "it's \xC3\xA9", false, STYLE_SHELL, 0, "", nullptr, nullptr,
       "\"it's \xC3\xA9\"", 9},
      // The STYLE_C form cannot drop a NUL, so a dropped NUL keeps the shell form.
      {"dropped NUL", C, "it's\0x"s, true, STYLE_SHELL, QUOTE_ELIDE_NUL, "", nullptr, nullptr,
       "'it'\\''sx'", 10},
      // Between double quotes "\:" keeps its backslash in the shell.
      {"byte of extra_quoted", C, "it's:", false, STYLE_SHELL_ALWAYS, 0, ":", nullptr, nullptr,
       "\"it's:\"", 7},
      {"# not at the start", C, "'x#", false, STYLE_SHELL, 0, "", nullptr, nullptr, "''\\''x#'", 8},
      {"# at the start", C, "#'", false, STYLE_SHELL, 0, "", nullptr, nullptr, "\"#'\"", 4},
      {"brace with a quote", C, "'{", false, STYLE_SHELL, 0, "", nullptr, nullptr, "''\\''{'", 7},
  };
  check_cases(cases);
}

// A character's bytes after the first are the bytes they equal to whatever
// reads the output a byte at a time, and each keeps the rule of its class:
// bare in the shell it needs the quotes, between double quotes it rules that
// form out, and with escapes the character is escaped octal as one that is
// not printable; so is one in which the closing text begins.
TEST(QuoteEngineCases, NoCharacterHidesAByteWithARuleOfItsOwn) {
  const char *johab = "ko_KR.JOHAB";
  const char *tcvn = "vi_VN.TCVN";
  const char *sjis = "ja_JP.SJIS";
  std::vector<Case> cases = {
      {"JOHAB, trailing ;", johab, "\xD9;id", false, STYLE_SHELL, 0, "", nullptr, nullptr,
       "'\xD9;id'", 6},
      {"JOHAB, trailing >", johab, "\xD9>x", false, STYLE_SHELL_ESCAPE, 0, "", nullptr, nullptr,
       "'\xD9>x'", 5},
      {"JOHAB, trailing ?", johab, "\xD9?", false, STYLE_SHELL_ALWAYS, QUOTE_ELIDE_OUTER, "",
       nullptr, nullptr, "'\xD9?'", 4},
      {"JOHAB, trailing ; rules the double quotes out", johab, "it's\xD9;", false, STYLE_SHELL, 0,
       "", nullptr, nullptr, "'it'\\''s\xD9;'", 11},
      {"JOHAB, trailing ? where trigraphs are split", johab, "\xD9?", false, STYLE_C,
       QUOTE_SPLIT_TRIGRAPHS, "", nullptr, nullptr, "\"\\331\\077\"", 10},
      {"JOHAB, trailing ? elsewhere", johab, "\xD9?", false, STYLE_C, 0, "", nullptr, nullptr,
       "\"\xD9?\"", 4},
      {"TCVN, A1 5C read as one character", tcvn, "\xA1\\n", false, STYLE_C, 0, "", nullptr,
       nullptr, "\"\\241\\134n\"", 11},
      {"TCVN, escape", tcvn, "\xA1\\n", false, STYLE_ESCAPE, 0, "", nullptr, nullptr, "\\241\\134n",
       9},
      {"TCVN, closing text in the character", tcvn, "\xA1]", false, STYLE_CUSTOM, 0, "", "[", "]",
       "[\\241\\135]", 10},
      {"TCVN, control letter and backslash", tcvn, "\x01\\", false, STYLE_LOCALE, 0, "", nullptr,
       nullptr, "'\\001\\134'", 10},
      {"Shift_JIS, trailing backslash", sjis, "\x95\\n", false, STYLE_ESCAPE, 0, "", nullptr,
       nullptr, "\\225\\134n", 9},
      {"Shift_JIS, trailing backslash, c-maybe bare", sjis, "\x95\\", false, STYLE_C_MAYBE, 0, "",
       nullptr, nullptr, "\x95\\", 2},
      {"Shift_JIS, trailing backslash, c-maybe quoted", sjis, "\x95\\\n", false, STYLE_C_MAYBE, 0,
       "", nullptr, nullptr, "\"\\225\\134\\n\"", 12},
      {"UTF-8, closing text from a continuation byte", UTF8, "\xC3\xA9", false, STYLE_CUSTOM, 0, "",
       "<", "\xA9", "<\\303\\251\xA9", 10},
      {"UTF-8, a closing text of two bytes must begin there", UTF8, "\xC3\xA9x", false,
       STYLE_CUSTOM, 0, "", "<", "\xA9y", "<\xC3\xA9x\xA9y", 6},
  };
  check_cases(cases);
}

TEST(QuoteEngineCases, ExplicitLengthMatchesNulTerminated) {
  const char *args[] = {"",  "a b", "it's",         "it's\n",   "x\\y",      "??(",     "a>>b",
                        "{", "#~",  "\xC3\xA9\xFF", "\xE2\x80", "\x81\x5C'", "a:b\"'$`"};
  const char *locales[] = {C, UTF8, "ja_JP.SJIS"};
  uint32_t colon[8] = {};
  colon[1] = 1u << 26;
  for (const char *name : locales) {
    ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok());
    for (const char *arg : args) {
      for (int style = 0; style <= STYLE_CUSTOM; ++style) {
        for (int flags : {0, QUOTE_ELIDE_OUTER | QUOTE_SPLIT_TRIGRAPHS}) {
          SCOPED_TRACE(std::string(name) + " " + c_literal(arg) + " style " +
                       std::to_string(style) + " flags " + std::to_string(flags));
          RenderRequest request{static_cast<QuoteStyle>(style), flags, colon, "<<", ">>"};
          EXPECT_EQ(render(arg, SIZE_MAX, request), render(arg, strlen(arg), request));
        }
      }
    }
  }
}

TEST(QuoteEngineBuffer, LimitsOfStoring) {
  struct Limit {
    QuoteStyle style;
    const char *arg;
    size_t buffer_size;
    std::string stored; // what the buffer holds, NUL included when stored
    size_t result;
  };
  const Limit limits[] = {
      {STYLE_C, "abc", 0, "", 5},
      {STYLE_C, "abc", 3, "\"ab", 5},
      {STYLE_C, "abc", 5, "\"abc\"", 5},
      {STYLE_C, "abc", 6, "\"abc\"\0"s, 5},
      // Counting ahead: the measured length is that of the form finally chosen.
      {STYLE_SHELL_ALWAYS, "it's", 0, "", 6},
      {STYLE_SHELL_ALWAYS, "it's", 3, "\"it", 6},
      {STYLE_SHELL_ALWAYS, "it's\n", 3, "'it", 10},
      {STYLE_SHELL_ALWAYS, "it's\n", 6, "'it'\\'", 10},
      {STYLE_SHELL_ALWAYS, "it's\n", 11, "'it'\\''s\n'\0"s, 10},
  };
  for (const Limit &limit : limits) {
    SCOPED_TRACE(std::string(quoting_style_names[limit.style]) + " " + limit.arg + " size " +
                 std::to_string(limit.buffer_size));
    char buffer[32];
    memset(buffer, '\xA5', sizeof buffer);
    size_t result = render_quoted(buffer, limit.buffer_size, limit.arg, SIZE_MAX, limit.style, 0,
                                  nullptr, nullptr, nullptr);
    EXPECT_EQ(result, limit.result);
    EXPECT_EQ(c_literal(std::string(buffer, limit.stored.size())), c_literal(limit.stored));
    for (size_t k = limit.stored.size(); k < sizeof buffer; ++k)
      ASSERT_EQ(buffer[k], '\xA5') << "stored at " << k;
  }
  EXPECT_EQ(
      render_quoted(nullptr, 0, "it's\n", SIZE_MAX, STYLE_SHELL, 0, nullptr, nullptr, nullptr),
      10u);
}

// Bytes of every kind in a fixed jumble: text, controls, quotes, high bytes.
std::string binary_bytes(size_t length) {
  std::string bytes;
  for (size_t k = 0; k < length; ++k)
    bytes += static_cast<char>((k * 167 + 13) % 256);
  return bytes;
}

// render_quoted_by_rules, measured and then filled.
std::string render_by_rules(const std::string &arg, bool explicit_size,
                            const RenderRequest &request) {
  size_t arg_size = explicit_size ? arg.size() : SIZE_MAX;
  size_t length =
      render_quoted_by_rules(nullptr, 0, arg.c_str(), arg_size, request.style, request.flags,
                             request.extra_quoted, request.open_quote, request.close_quote);
  std::string out(length + 1, '\xA5');
  render_quoted_by_rules(out.data(), out.size(), arg.c_str(), arg_size, request.style,
                         request.flags, request.extra_quoted, request.open_quote,
                         request.close_quote);
  out.resize(length);
  return out;
}

// Every buffer size from 0 to one past the result, with guard bytes on both
// sides: the prefix stored, the NUL only when the result is shorter, nothing
// outside, and the same length every time; and the result is the one of the
// rules alone, with the length given and, where the argument holds no NUL,
// unmeasured (where a call stores a name of plain bytes before it sets up a
// pass, or begins its pass with the bytes found plain).
TEST(QuoteEngineBuffer, ContractForEveryStyleAndSize) {
  const std::string args[] = {"",
                              "report-2026-final.txt",
                              "report-2026-final.txt'",
                              "a b",
                              "it's",
                              "it's\n",
                              "don't #1",
                              "a\nb\x01",
                              "x\0"
                              "1"s,
                              "a:b",
                              "??(",
                              "\xC3\xA9 '\xE2\x80",
                              "a>>b",
                              "\x81\x5C'x",
                              "\x81\x5C",
                              "~{x\\y}?",
                              std::string(300, 'q') + "'\t",
                              "don't panic-2026.txt",
                              "a@b c'd",
                              std::string(300, 'q') + "' x",
                              "x$'\0y'z\x80'\x01\xFF"s,
                              "$a'\0b'cd"s,
                              "\n\x01",
                              "x\n\x01\x02'\x7f y",
                              binary_bytes(80)};
  const char *locales[] = {C, UTF8, "ja_JP.SJIS", "fr_FR.ISO-8859-1"};
  const int flag_sets[] = {0, QUOTE_ELIDE_OUTER, QUOTE_ELIDE_NUL | QUOTE_SPLIT_TRIGRAPHS};
  ByteSetWords colon(":");
  ByteSetWords none("");
  const size_t guard = 16;
  for (const char *name : locales) {
    ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok());
    for (const std::string &arg : args) {
      for (int style = 0; style <= STYLE_CUSTOM; ++style) {
        for (int flags : flag_sets) {
          for (const uint32_t *extra :
               {static_cast<const uint32_t *>(nullptr), static_cast<const uint32_t *>(colon.words),
                static_cast<const uint32_t *>(none.words)})
            for (bool explicit_size : {true, false}) {
              if (!explicit_size && arg.find('\0') != std::string::npos)
                continue;
              SCOPED_TRACE(std::string(name) + " " + c_literal(arg) + " style " +
                           std::to_string(style) + " flags " + std::to_string(flags) +
                           (extra ? extra == colon.words ? " colon" : " empty set" : "") +
                           (explicit_size ? "" : " unmeasured"));
              RenderRequest request{static_cast<QuoteStyle>(style), flags, extra, "<<", ">>"};
              std::string full = render_arg(arg, explicit_size, request);
              ASSERT_EQ(c_literal(full), c_literal(render_by_rules(arg, explicit_size, request)));
              std::vector<char> area(full.size() + 1 + 2 * guard);
              for (size_t size = 0; size <= full.size() + 1; ++size) {
                std::fill(area.begin(), area.end(), '\xA5');
                char *buffer = area.data() + guard;
                size_t result = render_quoted(size ? buffer : nullptr, size, arg.data(),
                                              explicit_size ? arg.size() : SIZE_MAX, request.style,
                                              flags, extra, "<<", ">>");
                ASSERT_EQ(result, full.size()) << "size " << size;
                size_t stored = std::min(size, full.size());
                ASSERT_EQ(std::string(buffer, stored), full.substr(0, stored)) << "size " << size;
                size_t end = stored;
                if (full.size() < size) {
                  ASSERT_EQ(buffer[end++], '\0') << "size " << size;
                }
                for (size_t k = 0; k < area.size(); ++k) {
                  bool inside = k >= guard && k < guard + end;
                  if (!inside) {
                    ASSERT_EQ(area[k], '\xA5') << "size " << size << " byte " << k;
                  }
                }
              }
            }
        }
      }
    }
  }
}

// Long binary data is rendered from a table of per-byte outputs; a short
// piece takes the rules one byte at a time. A long argument made of copies of
// a piece that nothing joins across its ends must give the copies of the
// piece's body between one pair of quotes, and store nothing past its NUL
// for any buffer size near the end of the result.
TEST(QuoteEngineBuffer, LongBinaryDataReadsAsItsPieces) {
  // Every byte value, then the bytes whose rule looks at a neighbour.
  std::string piece = "a" + binary_bytes(256) +
                      "??(\0"
                      "7>>z"s;
  std::string piece_without_nul = piece;
  piece_without_nul.erase(std::remove(piece_without_nul.begin(), piece_without_nul.end(), '\0'),
                          piece_without_nul.end());
  ByteSetWords colon(":");
  struct Row {
    const char *locale;
    RenderRequest request;
    std::string opening, closing;
  };
  const Row rows[] = {
      {C, {STYLE_C}, "\"", "\""},
      {C, {STYLE_C, QUOTE_SPLIT_TRIGRAPHS | QUOTE_ELIDE_NUL, colon.words}, "\"", "\""},
      {C, {STYLE_C_MAYBE}, "\"", "\""},
      {C, {STYLE_ESCAPE, 0, colon.words}, "", ""},
      {C, {STYLE_LOCALE}, "'", "'"},
      {"fr_FR.ISO-8859-1", {STYLE_CLOCALE}, "\"", "\""},
      {C, {STYLE_CUSTOM, 0, nullptr, "<<", ">>"}, "<<", ">>"},
      {C, {STYLE_CUSTOM, 0, nullptr, "(", "\xFF"}, "(", "\xFF"},
  };
  const size_t copies = 8;
  for (const Row &row : rows) {
    ScopedLocale locale(row.locale);
    ASSERT_TRUE(locale.ok());
    for (bool explicit_size : {true, false}) {
      SCOPED_TRACE(std::string(row.locale) + " style " + std::to_string(row.request.style) +
                   " flags " + std::to_string(row.request.flags) +
                   (explicit_size ? "" : " NUL-terminated"));
      const std::string &part = explicit_size ? piece : piece_without_nul;
      std::string single = render_arg(part, true, row.request);
      size_t quotes_len = row.opening.size() + row.closing.size();
      ASSERT_EQ(c_literal(single.substr(0, row.opening.size()) +
                          single.substr(single.size() - row.closing.size())),
                c_literal(row.opening + row.closing));
      std::string body = single.substr(row.opening.size(), single.size() - quotes_len);
      std::string expected = row.opening;
      std::string arg;
      for (size_t k = 0; k < copies; ++k) {
        expected += body;
        arg += part;
      }
      expected += row.closing;
      ASSERT_GE(arg.size(), 2048u);
      std::string full = render_arg(arg, explicit_size, row.request);
      ASSERT_EQ(c_literal(full), c_literal(expected));

      std::vector<char> buffer(full.size() + 16);
      for (size_t size = full.size() - 12; size <= full.size() + 12; ++size) {
        std::fill(buffer.begin(), buffer.end(), '\xA5');
        size_t result =
            render_quoted(buffer.data(), size, arg.c_str(), explicit_size ? arg.size() : SIZE_MAX,
                          row.request.style, row.request.flags, row.request.extra_quoted,
                          row.request.open_quote, row.request.close_quote);
        ASSERT_EQ(result, full.size()) << "size " << size;
        size_t stored = std::min(size, full.size());
        ASSERT_EQ(std::string(buffer.data(), stored), full.substr(0, stored)) << "size " << size;
        size_t end = stored;
        if (full.size() < size) {
          ASSERT_EQ(buffer[end++], '\0') << "size " << size;
        }
        for (size_t k = end; k < buffer.size(); ++k)
          ASSERT_EQ(buffer[k], '\xA5') << "size " << size << " byte " << k;
      }
    }
  }
}

// Long stretches of characters of two bytes, printable in Shift_JIS and in
// GB18030, around one whose trailing byte is special: a backslash, a grave
// accent, a brace or a double quote. A shell style must leave the quotes off
// no longer and choose the STYLE_C form no more for it inside a long run
// than among the rules; the single quote after it makes the choice.
std::string double_byte_stretches(uint32_t seed, const char *special) {
  SeededRandom next(seed * 2654435761u + 5);
  std::string arg;
  for (int part = 0; part < 3; ++part) {
    for (int n = 0; n < 100; ++n) {
      arg += static_cast<char>(0x88 + next(0x18));
      arg += static_cast<char>(0x80 + next(0x7C));
    }
    arg += part == 0 ? special : "'";
  }
  return arg;
}

// Double-byte text in which one character in six or so ends in a byte with
// a rule of its own (a backslash, or the first byte of GB18030's end quote
// A1 AF, which A1 leads also begin), with stretches between them of up to
// some 150 bytes: the runs in steps take such characters in their stride,
// writing them as their escapes, and record as many as they can hold.
std::string double_byte_text_with_escapes(uint32_t seed, size_t length) {
  SeededRandom next(seed * 2654435761u + 11);
  const char *const specials[] = {"\x95\x5C", "\x81\x5C", "\xA1\xA2", "\xB0\xA1", "\xA1\xAF"};
  std::string arg;
  while (arg.size() < length) {
    unsigned plain = next(8) == 0 ? 40 + next(40) : next(10);
    for (unsigned n = 0; n < plain; ++n) {
      arg += static_cast<char>(0x88 + next(0x18));
      arg += static_cast<char>(0x80 + next(0x7C));
    }
    arg += specials[next(std::size(specials))];
  }
  return arg;
}

// Long arguments reach every accelerator (plain runs in every kind of pass,
// octal runs, the table of fixed outputs, the single-quote run): each must
// give what the rules alone give, whole and in a short buffer.
TEST(QuoteEngineRules, AcceleratedEngineMatchesTheRulesOnLongArguments) {
  std::vector<std::string> args;
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    args.push_back(long_mixed_argument(seed, 1100 * seed * seed, true));
    args.push_back(long_mixed_argument(seed + 10, 1100 * seed * seed, false));
  }
  args.push_back(std::string(3000, '\x01') + "'x");
  args.push_back("\\" + std::string(2000, '\'') + std::string(2000, '\xE9'));
  args.push_back(long_utf8_argument(1, 3000, false));
  args.push_back(long_utf8_argument(2, 5000, true));
  args.push_back(long_double_byte_argument(1, 3000));
  args.push_back(long_double_byte_argument(2, 5000));
  for (const char *special : {"\x95\x5C", "\xA9\x60", "\x81\x7B", "\x81\x22"})
    args.push_back(double_byte_stretches(static_cast<uint32_t>(args.size()), special));
  args.push_back(double_byte_text_with_escapes(1, 4000));
  args.push_back(double_byte_text_with_escapes(2, 9000));
  const char *locales[] = {
      C, UTF8, "C.UTF-8", "ja_JP.SJIS", "zh_CN.GB18030", "ja_JP.EUC-JP", "fr_FR.ISO-8859-1"};
  const int flag_sets[] = {0, QUOTE_ELIDE_OUTER, QUOTE_ELIDE_NUL | QUOTE_SPLIT_TRIGRAPHS};
  ByteSetWords colon(":");
  for (const char *name : locales) {
    ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok());
    for (size_t a = 0; a < std::size(args); ++a) {
      const std::string &arg = args[a];
      bool nul_free = arg.find('\0') == std::string::npos;
      for (int style = 0; style <= STYLE_CUSTOM; ++style) {
        for (int flags : flag_sets) {
          for (const uint32_t *extra : {static_cast<const uint32_t *>(nullptr),
                                        static_cast<const uint32_t *>(colon.words)}) {
            for (bool explicit_size : {true, false}) {
              if (!explicit_size && !nul_free)
                continue;
              SCOPED_TRACE(std::string(name) + " argument " + std::to_string(a) + " style " +
                           std::to_string(style) + " flags " + std::to_string(flags) +
                           (extra ? " colon" : "") + (explicit_size ? "" : " NUL-terminated"));
              RenderRequest request{static_cast<QuoteStyle>(style), flags, extra, "<<", ">>"};
              std::string expected = render_by_rules(arg, explicit_size, request);
              ASSERT_EQ(render_arg(arg, explicit_size, request), expected);
              size_t half = expected.size() / 2;
              std::string start(half + 1, '\xA5');
              size_t length = render_quoted(start.data(), half, arg.c_str(),
                                            explicit_size ? arg.size() : SIZE_MAX, request.style,
                                            flags, extra, "<<", ">>");
              ASSERT_EQ(length, expected.size());
              ASSERT_EQ(start.substr(0, half), expected.substr(0, half));
              ASSERT_EQ(start[half], '\xA5');
            }
          }
        }
      }
    }
  }
}

// Binary data with UTF-8 characters among its bytes, long enough for the
// table of fixed outputs in every style that escapes, shell styles included:
// in the UTF-8 locales the table's runs must leave printable characters, and
// characters that start with the end quote, to the copying runs and the rules.
TEST(QuoteEngineRules, TableRunsMatchTheRulesOnBinaryDataWithUtf8Characters) {
  // The last begins with bytes that the table takes, so that a run starts
  // before anything has measured a NUL-terminated argument.
  const std::string args[] = {long_binary_utf8_argument(1, 3000),
                              long_binary_utf8_argument(2, 9000),
                              std::string(100, '\x01') + long_binary_utf8_argument(3, 200)};
  struct Quotes {
    const char *open, *close;
  };
  const Quotes quotes[] = {{"<<", ">>"}, {"\xC3", "\xC3"}, {"\xE2\x80\x98", "\xE2\x80\x99"}};
  for (const char *name : {"C", "C.UTF-8", UTF8}) {
    ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok());
    for (const std::string &arg : args)
      for (int style = 0; style <= STYLE_CUSTOM; ++style)
        for (const Quotes &quote : quotes) {
          if (style != STYLE_CUSTOM && quote.open != quotes[0].open)
            continue;
          SCOPED_TRACE(std::string(name) + " style " + std::to_string(style) + " size " +
                       std::to_string(arg.size()) + " quotes " + quote.open);
          RenderRequest request{static_cast<QuoteStyle>(style), 0, nullptr, quote.open,
                                quote.close};
          std::string expected = render_by_rules(arg, true, request);
          ASSERT_EQ(c_literal(render_arg(arg, true, request)), c_literal(expected));
          // Ending where an unreadable page begins, NUL-terminated and
          // counted: nothing past the NUL or the last byte is read.
          GuardedMemory memory(arg.size() + 1);
          ASSERT_TRUE(memory.ok());
          ASSERT_EQ(c_literal(render(memory.place_terminated(arg), SIZE_MAX, request)),
                    c_literal(expected));
          ASSERT_EQ(c_literal(render(memory.place_counted(arg), arg.size(), request)),
                    c_literal(expected));
          // Cut off in the table's runs: each stored byte as the rules give it.
          for (size_t size : {expected.size() / 3, expected.size() - 5}) {
            std::string out(size + 1, '\xA5');
            size_t length = render_quoted(out.data(), size, arg.data(), arg.size(), request.style,
                                          0, nullptr, quote.open, quote.close);
            ASSERT_EQ(length, expected.size());
            ASSERT_EQ(out.substr(0, size), expected.substr(0, size));
            ASSERT_EQ(out[size], '\xA5');
          }
        }
  }
}

// Per-byte sweeps of the class table in the "C" locale.
TEST(QuoteEngineBytes, ShellQuotesExactlyTheSpecialBytes) {
  const std::string special = "\t\n\r \\?'#~{}!\"$&()*;<=>[^`|";
  for (int value = 1; value < 256; ++value) {
    std::string byte(1, static_cast<char>(value));
    SCOPED_TRACE(c_literal(byte));
    std::string expected = byte;
    if (value == '\'')
      expected = "\"'\"";
    else if (special.find(byte) != std::string::npos)
      expected = "'" + byte + "'";
    EXPECT_EQ(c_literal(render_arg(byte, false, {STYLE_SHELL})), c_literal(expected));
  }
}

TEST(QuoteEngineBytes, ShellQuotesSpecialBytesAfterTheFirst) {
  const std::string special = "\t\n\r \\?{}!\"$&()*;<=>[^`|";
  for (int value = 1; value < 256; ++value) {
    std::string arg = "x" + std::string(1, static_cast<char>(value));
    SCOPED_TRACE(c_literal(arg));
    std::string expected = arg;
    if (value == '\'')
      expected = "\"x'\"";
    else if (special.find(arg[1]) != std::string::npos)
      expected = "'" + arg + "'";
    EXPECT_EQ(c_literal(render_arg(arg, false, {STYLE_SHELL})), c_literal(expected));
  }
}

TEST(QuoteEngineBytes, CEscapesEveryByteItMust) {
  for (int value = 0; value < 256; ++value) {
    std::string byte(1, static_cast<char>(value));
    SCOPED_TRACE(c_literal(byte));
    std::string body;
    const char *letter = value ? strchr("\a\b\t\n\v\f\r", value) : nullptr;
    if (value == 0)
      body = "\\0";
    else if (letter)
      body = std::string("\\") + "abtnvfr"[letter - "\a\b\t\n\v\f\r"];
    else if (value == '\\' || value == '"')
      body = "\\" + byte;
    else if (value < 0x20 || value >= 0x7f) {
      char octal[8];
      snprintf(octal, sizeof octal, "\\%03o", value);
      body = octal;
    } else {
      body = byte;
    }
    EXPECT_EQ(c_literal(render_arg(byte, true, {STYLE_C})), c_literal("\"" + body + "\""));
    // STYLE_C_MAYBE writes its quotes exactly for what STYLE_C escapes, but a
    // lone backslash.
    bool needs_quotes = body != byte && value != '\\';
    EXPECT_EQ(c_literal(render_arg(byte, true, {STYLE_C_MAYBE})),
              c_literal(needs_quotes ? "\"" + body + "\"" : byte));
  }
}

// A single quote followed by one byte: the double-quote form is chosen
// exactly for the double-quote-safe bytes.
TEST(QuoteEngineBytes, DoubleQuoteFormExactlyForSafeBytes) {
  for (int value = 1; value < 256; ++value) {
    std::string arg = "'" + std::string(1, static_cast<char>(value));
    SCOPED_TRACE(c_literal(arg));
    bool safe = value == ' ' || value == '\'' || value == '@' ||
                (value != '?' && value != '\\' && value > 0x20 && value < 0x7f &&
                 strchr("!\"$&()*;<=>[^`|#~{}", value) == nullptr);
    std::string got = render_arg(arg, false, {STYLE_SHELL_ALWAYS});
    EXPECT_EQ(got[0], safe ? '"' : '\'') << c_literal(got);
  }
}

TEST(QuoteEngineDeath, StyleOutOfRangeAborts) {
  char buffer[8];
  memset(buffer, 'z', sizeof buffer);
  EXPECT_EXIT(render_quoted(buffer, sizeof buffer, "x", SIZE_MAX, static_cast<QuoteStyle>(11), 0,
                            nullptr, nullptr, nullptr),
              testing::KilledBySignal(SIGABRT), "");
  EXPECT_EXIT(render_quoted(buffer, sizeof buffer, "x", SIZE_MAX, static_cast<QuoteStyle>(-1), 0,
                            nullptr, nullptr, nullptr),
              testing::KilledBySignal(SIGABRT), "");
}

TEST(QuoteEngineDeath, CustomStyleWithoutQuotesAborts) {
  EXPECT_EXIT(render_quoted(nullptr, 0, "x", SIZE_MAX, STYLE_CUSTOM, 0, nullptr, "<", nullptr),
              testing::KilledBySignal(SIGABRT), "");
  EXPECT_EXIT(render_quoted(nullptr, 0, "x", SIZE_MAX, STYLE_CUSTOM, 0, nullptr, nullptr, ">"),
              testing::KilledBySignal(SIGABRT), "");
}

// With the test catalogue's marks "<<" and ">>", used as they are.
TEST(QuoteEngineCatalogue, TranslatedMarksAreUsedAsTheyAre) {
  ChildOptions options;
  options.setenv = {"LANGUAGE=tq", "LC_ALL=fr_FR.ISO-8859-1"};
  ChildResult result = run_in_child(
      [] {
        setlocale(LC_ALL, "");
        bindtextdomain("pelfra", TEST_CATALOGUE_DIR);
        for (QuoteStyle style : {STYLE_CLOCALE, STYLE_LOCALE}) {
          for (const char *arg : {"a", "a>>b", "\xE9"}) {
            std::string out = render_arg(arg, false, {style});
            printf("%s\n", out.c_str());
          }
        }
        printf("%s\n", render_arg("a b", false, {STYLE_LOCALE, QUOTE_ELIDE_OUTER}).c_str());
        printf("%s\n", render_arg("a>>", false, {STYLE_LOCALE, QUOTE_ELIDE_OUTER}).c_str());
      },
      options);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "<<a>>\n<<a\\>>b>>\n<<\xE9>>\n"
                        "<<a>>\n<<a\\>>b>>\n<<\xE9>>\n"
                        "a b\n<<a\\>>>>\n");
}

} // namespace
