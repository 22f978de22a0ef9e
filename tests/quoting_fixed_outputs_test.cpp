// The table runs' fixed outputs: the table that a pass makes from its kind's
// table, derived by the compiler, with the bytes that its own set-up and the
// locale change rendered, against the table made by rendering every byte
// value by the rules, in every style, flag set, end quote and test locale,
// with and without an extra set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quoting/fixed_outputs.h"
#include "quoting_helpers.h"

namespace quoting_engine {
namespace {

struct Quotes {
  const char *opening, *closing;
};

// The custom quotes: one byte each, two different bytes, the quotes of the
// other styles, a backslash, bytes of the "other" class, none, and
// characters of two and three bytes in UTF-8 (and bytes from 80 up where
// the locale reads bytes alone).
constexpr Quotes custom_quotes[] = {
    {"[", "]"},       {"[<", "]>"},
    {"\"", "\""},     {"'", "'"},
    {"\\", "\\"},     {"@", "@"},
    {"", ""},         {"\xC2\xAB", "\xC2\xBB"},
    {"\xAB", "\xBB"}, {"\xE2\x80\x98", "\xE2\x80\x99"},
};

// A set of a few bytes of several classes: letters, a digit, shell specials,
// a blank, a control, '@' and bytes from 80 up.
struct ExtraSet {
  uint32_t words[8] = {};
  ExtraSet() {
    for (unsigned char byte : std::string("az7$; \x01@\x80\xAB\xE2\xFF"))
      words[byte / 32] |= uint32_t{1} << byte % 32;
  }
};

// The set-up of a pass of the style with the flags and quotes, as the
// driver makes it.
PassSetup setup_of(int style, int flags, const Quotes &quotes, const uint32_t *extra) {
  PassSetup setup = pass_setup_of(style, flags, false);
  const StylePassSetup &entry = style_pass_setups.of[style][(flags & QUOTE_ELIDE_OUTER) != 0];
  QuoteMarks marks = {quotes.opening, quotes.closing, strlen(quotes.opening),
                      strlen(quotes.closing)};
  if (entry.marks == Marks::locale)
    marks = look_up_quote_marks(static_cast<QuoteStyle>(style));
  else if (entry.marks != Marks::custom)
    marks = {one_byte_marks + entry.mark_offset, one_byte_marks + entry.mark_offset, entry.mark_len,
             entry.mark_len};
  setup.opening = marks.opening;
  setup.end_quote = marks.end_quote;
  setup.opening_len = marks.opening_len;
  setup.end_quote_len = marks.end_quote_len;
  setup.check_end_quote = setup.use_escapes && !setup.shell_mode && setup.end_quote_len != 0;
  setup.extra_quoted = extra;
  return setup;
}

// A pass of the set-up at the start of a long argument, as a pass is when
// its table pays: in the shell, once it has met a character that is not
// double-quote safe; outside it, whether it has or not.
struct PassUnderTest {
  char argument[2 * fixed_outputs_min_bytes];
  char buffer[16];
  AcceleratedPass pass;
  PassUnderTest(const PassSetup &setup, bool saw_single_quote, bool double_quote_safe)
      : pass([&setup] { return setup; }, {buffer, 0, sizeof buffer, 0}, argument, sizeof argument,
             RunState{}) {
    memset(argument, 'a', sizeof argument);
    pass.run.all_double_quote_safe = double_quote_safe;
    pass.run.saw_single_quote = saw_single_quote;
    know_the_locale(pass.run);
    if (!pass.run.single_byte_locale)
      set_up_reader(pass.run);
    start_accelerators(pass);
  }
};

std::string described_entry(const FixedEntry &entry) {
  if (!entry.taken)
    return "not taken";
  std::string text = "after: " + std::to_string(entry.segment_open_after);
  for (int state = 0; state < 2; ++state)
    text += ", " + c_literal(std::string(entry.text[state], entry.length[state]));
  return text;
}

void expect_tables_alike(const PassSetup &setup, bool saw_single_quote, bool double_quote_safe,
                         const std::string &label) {
  PassUnderTest derived(setup, saw_single_quote, double_quote_safe),
      probed(setup, saw_single_quote, double_quote_safe);
  const bool made = make_fixed_outputs(derived.pass);
  ASSERT_EQ(made, make_fixed_outputs_by_probes(probed.pass)) << label;
  if (!made)
    return;
  const Accelerators &got = derived.pass.accel, &want = probed.pass.accel;
  EXPECT_EQ(got.fixed.widest, want.fixed.widest) << label;
  EXPECT_EQ(got.copies_characters, want.copies_characters) << label;
  unsigned different = 0;
  for (unsigned byte = 0; byte < 256 && different < 4; ++byte) {
    const FixedEntry a = entry_of(got.fixed, byte), b = entry_of(want.fixed, byte);
    if (!same_entry(a, b)) {
      ++different;
      ADD_FAILURE() << label << ", byte " << byte << ": " << described_entry(a) << " against "
                    << described_entry(b);
    }
  }
}

class FixedOutputTables : public testing::TestWithParam<const char *> {};

TEST_P(FixedOutputTables, DerivedAndRenderedMatchEveryByteRendered) {
  ScopedLocale locale(GetParam());
  ASSERT_TRUE(locale.ok());
  const ExtraSet extra;
  for (int style = 0; style < style_count; ++style)
    for (int flags = 0; flags < 8; ++flags)
      for (const Quotes &quotes : custom_quotes) {
        if (style != STYLE_CUSTOM && &quotes != custom_quotes)
          continue;
        for (const uint32_t *extra_quoted : {static_cast<const uint32_t *>(nullptr), extra.words}) {
          const PassSetup setup = setup_of(style, flags, quotes, extra_quoted);
          if (!octal_runs_apply(setup))
            continue;
          for (bool saw_single_quote : {false, true})
            for (bool double_quote_safe : {false, true}) {
              if (double_quote_safe && setup.shell_mode)
                continue;
              expect_tables_alike(setup, saw_single_quote, double_quote_safe,
                                  "style " + std::to_string(style) + ", flags " +
                                      std::to_string(flags) + ", quotes " +
                                      c_literal(quotes.opening) + c_literal(quotes.closing) +
                                      (extra_quoted ? ", extra set" : "") +
                                      (saw_single_quote ? ", after a single quote" : "") +
                                      (double_quote_safe ? ", double-quote safe so far" : ""));
            }
        }
      }
}

INSTANTIATE_TEST_SUITE_P(Locales, FixedOutputTables,
                         testing::Values("C", "C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8",
                                         "fr_FR.ISO-8859-1", "vi_VN.TCVN", "zh_CN.GB18030",
                                         "ja_JP.SJIS", "ja_JP.EUC-JP", "zh_TW.BIG5", "ko_KR.JOHAB"),
                         locale_parameter_name);

} // namespace
} // namespace quoting_engine
