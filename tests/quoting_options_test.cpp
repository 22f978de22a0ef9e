// Quoting options: the two global records, the style tables, and the
// operations that copy, read and change a record.
#include "quoting.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// Tests that change common_quoting_options put it back.
class CommonOptionsGuard {
public:
  // The guard copies the whole record by value, so it must be constructed before a test's first
  // change; the destructor then restores it on every way out of the scope, a failed ASSERT
  // included.
  CommonOptionsGuard() : saved_(common_quoting_options) {}
  ~CommonOptionsGuard() { common_quoting_options = saved_; }

private:
  QuotingOptions saved_;
};

bool is_all_zero(const QuotingOptions &options) {
  static const QuotingOptions zero{};
  // Comparing the bytes instead of naming fields lets a nonzero value in any field fail the check.
  return memcmp(&options, &zero, sizeof options) == 0;
}

// Runs first in this program; every other test leaves the record as it was.
TEST(QuotingOptionsGlobals, CommonRecordStartsZeroedAndMessageRecordDiffersOnlyInStyle) {
  EXPECT_TRUE(is_all_zero(common_quoting_options));
  EXPECT_EQ(read_quoting_style(nullptr), STYLE_LITERAL);
  CommonOptionsGuard guard;
  // Each call returns the flags it replaces, so the second one reads back what the first stored
  // while setting them to 0 again.
  EXPECT_EQ(exchange_quoting_flags(nullptr, QUOTE_ELIDE_OUTER | 64), 0);
  EXPECT_EQ(exchange_quoting_flags(nullptr, 0), QUOTE_ELIDE_OUTER | 64);

  QuotingOptions message = message_quoting_options;
  EXPECT_EQ(message.style, STYLE_LOCALE);
  // STYLE_LITERAL is the style of a zeroed record, so once it is put into this local copy, any
  // byte still nonzero is a difference besides the style.
  message.style = STYLE_LITERAL;
  EXPECT_TRUE(is_all_zero(message));
}

TEST(QuotingOptionsGlobals, StyleTablesAreParallel) {
  const char *const names[] = {
      "literal", "shell",   "shell-always", "shell-escape", "shell-escape-always",
      "c",       "c-maybe", "escape",       "locale",       "clocale"};
  for (int k = 0; k < 10; ++k) {
    EXPECT_STREQ(quoting_style_names[k], names[k]);
    // A style's value is also its index in both tables, so a style inserted or moved in one place
    // shifts the rest and fails here.
    EXPECT_EQ(quoting_style_values[k], k);
  }
  // A null pointer ends the names, so a search can stop without knowing their count.
  EXPECT_EQ(quoting_style_names[10], nullptr);
  EXPECT_STREQ(quoting_style_names[6], "c-maybe");
  EXPECT_EQ(quoting_style_values[6], STYLE_C_MAYBE);
}

TEST(QuotingOptionsRecord, ChoosingAStyleStoresAnyValueAndKeepsTheFlags) {
  QuotingOptions options{};
  options.flags = 5;
  choose_quoting_style(&options, STYLE_C);
  EXPECT_EQ(read_quoting_style(&options), STYLE_C);
  // No range check is applied: a value outside the enumeration is stored and read back as it is.
  choose_quoting_style(&options, static_cast<QuoteStyle>(99));
  EXPECT_EQ(read_quoting_style(&options), 99);
  EXPECT_EQ(options.flags, 5);

  CommonOptionsGuard guard;
  choose_quoting_style(nullptr, STYLE_ESCAPE);
  EXPECT_EQ(common_quoting_options.style, STYLE_ESCAPE);
  EXPECT_EQ(read_quoting_style(nullptr), STYLE_ESCAPE);
}

TEST(QuotingOptionsRecord, MarkExtraQuotedSetsAndClearsOneBit) {
  QuotingOptions options{};
  EXPECT_EQ(mark_extra_quoted(&options, ':', 1), 0);
  // The set is 32-bit words indexed by byte: ':' is 58, so word 58 / 32 = 1 and bit 58 % 32 = 26.
  EXPECT_EQ(options.extra_quoted[1], 1u << 26);
  EXPECT_EQ(mark_extra_quoted(&options, ':', 1), 1);
  EXPECT_EQ(mark_extra_quoted(&options, ':', 0), 1);
  EXPECT_EQ(options.extra_quoted[1], 0u);

  // Only the lowest bit of enable counts.
  EXPECT_EQ(mark_extra_quoted(&options, 'a', 3), 0);
  EXPECT_EQ(options.extra_quoted[3], 1u << 1);
  EXPECT_EQ(mark_extra_quoted(&options, 'a', 2), 1);
  EXPECT_EQ(options.extra_quoted[3], 0u);

  // A negative char is the byte of its low 8 bits.
  EXPECT_EQ(mark_extra_quoted(&options, static_cast<char>(-1), 1), 0);
  EXPECT_EQ(options.extra_quoted[7], 1u << 31);
  EXPECT_EQ(mark_extra_quoted(&options, '\0', 1), 0);
  EXPECT_EQ(options.extra_quoted[0], 1u);

  // The bits for ':' and 'a' were cleared above, so only those of bytes 255 and 0 may remain.
  QuotingOptions expected{};
  expected.extra_quoted[7] = 1u << 31;
  expected.extra_quoted[0] = 1;
  EXPECT_EQ(memcmp(&options, &expected, sizeof options), 0) << "another field changed";
}

TEST(QuotingOptionsRecord, MarkExtraQuotedOnNullChangesTheCommonRecord) {
  CommonOptionsGuard guard;
  EXPECT_EQ(mark_extra_quoted(nullptr, '~', 1), 0);
  EXPECT_EQ(common_quoting_options.extra_quoted['~' / 32], 1u << ('~' % 32));
}

TEST(QuotingOptionsRecord, SelectCustomQuotesKeepsThePointers) {
  static const char open[] = "<<";
  static const char close[] = ">>";
  QuotingOptions options{};
  options.flags = QUOTE_ELIDE_NUL;
  select_custom_quotes(&options, open, close);
  EXPECT_EQ(options.style, STYLE_CUSTOM);
  // These compare addresses, not text: the record borrows the strings, which must outlive its use.
  EXPECT_EQ(options.open_quote, open);
  EXPECT_EQ(options.close_quote, close);
  EXPECT_EQ(options.flags, QUOTE_ELIDE_NUL);
}

TEST(QuotingOptionsDeath, SelectCustomQuotesAbortsOnANullString) {
  QuotingOptions options{};
  // EXPECT_EXIT runs the call in a child process, so the abort does not end the test program.
  EXPECT_EXIT(select_custom_quotes(&options, "<", nullptr), testing::KilledBySignal(SIGABRT), "");
  EXPECT_EXIT(select_custom_quotes(&options, nullptr, ">"), testing::KilledBySignal(SIGABRT), "");
}

TEST(QuotingOptionsCopy, DuplicateCopiesEveryFieldAndKeepsErrno) {
  CommonOptionsGuard guard;
  choose_quoting_style(nullptr, STYLE_C);
  exchange_quoting_flags(nullptr, QUOTE_SPLIT_TRIGRAPHS);
  mark_extra_quoted(nullptr, ':', 1);
  // This comes last because it replaces STYLE_C with STYLE_CUSTOM, the style expected of the
  // common record below.
  select_custom_quotes(nullptr, "[", "]");

  errno = ERANGE;
  QuotingOptions *copy = duplicate_quoting_options(nullptr);
  EXPECT_EQ(errno, ERANGE);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, &common_quoting_options);
  EXPECT_EQ(memcmp(copy, &common_quoting_options, sizeof *copy), 0);

  // Changing the copy must leave the common record alone; the 0 returned for 'x' below shows that
  // its bit was never set there.
  choose_quoting_style(copy, STYLE_SHELL);
  mark_extra_quoted(copy, 'x', 1);
  EXPECT_EQ(common_quoting_options.style, STYLE_CUSTOM);
  EXPECT_EQ(mark_extra_quoted(nullptr, 'x', 0), 0);

  QuotingOptions local{};
  local.style = STYLE_ESCAPE;
  errno = EILSEQ;
  QuotingOptions *second = duplicate_quoting_options(&local);
  EXPECT_EQ(errno, EILSEQ);
  EXPECT_EQ(memcmp(second, &local, sizeof local), 0);
  // The caller owns each duplicate and releases it with free.
  free(second);
  free(copy);
}

} // namespace
