// Quoting front ends: the caller's-buffer and heap front ends, the slot
// wrappers with the options, slot and length each one passes, the growth of
// the slot store, and the contract violations that abort.
#include "quoting.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quoting_helpers.h"
#include "quoting_internal.h"

using namespace std::string_literals;

namespace {

// Every test starts from the initial slot store and the initial default
// record, and leaves them so.
class QuoteSlots : public testing::Test {
protected:
  // A test that stops early at an ASSERT still reaches TearDown, so slots freed and a record
  // restored there cannot leak into the next test. The default record is a global that tests
  // change by passing null as the options, which is why a copy is needed here.
  void SetUp() override {
    free_quote_slots();
    saved_ = common_quoting_options;
  }
  void TearDown() override {
    common_quoting_options = saved_;
    free_quote_slots();
  }

private:
  // Copy of common_quoting_options taken in SetUp, before the test body can change it.
  QuotingOptions saved_{};
};

// One row of the table below. The lambda in call captures the test's local strings by reference,
// so a row must not outlive that test; slot is where the result has to be stored.
struct Wrapper {
  const char *name;
  std::function<char *()> call;
  int slot;
  std::string expected;
};

// With common_quoting_options set to STYLE_ESCAPE with 'q' in extra_quoted:
// which record, slot and length each wrapper passes shows in its result.
TEST_F(QuoteSlots, EveryWrapperPassesItsOptionsSlotAndLength) {
  choose_quoting_style(nullptr, STYLE_ESCAPE);
  mark_extra_quoted(nullptr, 'q', 1);
  // Each byte gives one setting away: 'q' is escaped only if the default record is used, ':' only
  // by the colon wrappers, 'c' only by the extra-byte ones, and the space makes the shell style
  // quote. In the sized twin, a wrapper that lost the length would stop at the NUL and never show
  // the 'c'.
  const char *bare = "q:b c";
  const char *sized = "q:b\0c"; // given with length 5
  std::vector<Wrapper> wrappers = {
      {"quote_default_slot", [&] { return quote_default_slot(3, bare); }, 3, "\\q:b c"},
      {"quote_default_slot_len", [&] { return quote_default_slot_len(3, sized, 5); }, 3,
       "\\q:b\\0c"},
      {"quote_default", [&] { return quote_default(bare); }, 0, "\\q:b c"},
      {"quote_default_len", [&] { return quote_default_len(sized, 5); }, 0, "\\q:b\\0c"},
      {"quote_styled_slot", [&] { return quote_styled_slot(4, STYLE_SHELL, bare); }, 4, "'q:b c'"},
      // The slot adds QUOTE_ELIDE_NUL, so the shell style drops the NUL.
      {"quote_styled_slot_len", [&] { return quote_styled_slot_len(4, STYLE_SHELL, sized, 5); }, 4,
       "q:bc"},
      {"quote_styled", [&] { return quote_styled(STYLE_C, bare); }, 0, "\"q:b c\""},
      {"quote_styled_len", [&] { return quote_styled_len(STYLE_C, sized, 5); }, 0, "\"q:b\\0c\""},
      {"quote_extra_byte_len", [&] { return quote_extra_byte_len(sized, 5, 'c'); }, 0,
       "\\q:b\\0\\c"},
      {"quote_extra_byte", [&] { return quote_extra_byte(bare, 'c'); }, 0, "\\q:b \\c"},
      {"quote_colon", [&] { return quote_colon(bare); }, 0, "\\q\\:b c"},
      {"quote_colon_len", [&] { return quote_colon_len(sized, 5); }, 0, "\\q\\:b\\0c"},
      {"quote_styled_colon_slot", [&] { return quote_styled_colon_slot(5, STYLE_C, bare); }, 5,
       "\"q\\:b c\""},
      {"quote_custom_slot_len", [&] { return quote_custom_slot_len(6, "<", ">", sized, 5); }, 6,
       "<\\q:b\\0c>"},
      {"quote_custom_slot", [&] { return quote_custom_slot(6, "<", ">", bare); }, 6, "<\\q:b c>"},
      {"quote_custom", [&] { return quote_custom("<", ">", bare); }, 0, "<\\q:b c>"},
      {"quote_custom_len", [&] { return quote_custom_len("<", ">", sized, 5); }, 0, "<\\q:b\\0c>"},
      {"quote_message_slot_len", [&] { return quote_message_slot_len(7, sized, 5); }, 7,
       "'q:b\\0c'"},
      {"quote_message_len", [&] { return quote_message_len(sized, 5); }, 0, "'q:b\\0c'"},
      {"quote_message_slot", [&] { return quote_message_slot(7, bare); }, 7, "'q:b c'"},
      {"quote_message", [&] { return quote_message(bare); }, 0, "'q:b c'"},
  };
  for (const Wrapper &wrapper : wrappers) {
    SCOPED_TRACE(wrapper.name);
    errno = ENOTDIR; // the first use of a slot above 0 allocates
    char *result = wrapper.call();
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(c_literal(result), c_literal(wrapper.expected));
    // Compares addresses, not text. It must follow the text check, because this call overwrites
    // the slot; the empty argument needs no larger buffer, so the same slot has to give the same
    // pointer.
    EXPECT_EQ(quote_default_slot(wrapper.slot, ""), result) << "not the wrapper's slot";
  }
}

// A result lives only until the next call on its slot. A caller that needs two results at once
// must use two slots, since the wrappers without a slot argument checked here both write to slot
// 0.
TEST_F(QuoteSlots, ColonAndDefaultShareSlotZero) {
  char *colon = quote_colon("dir:name");
  EXPECT_STREQ(colon, "dir:name"); // STYLE_LITERAL quotes nothing, ':' included
  char *other = quote_default("x");
  EXPECT_EQ(other, colon);
  // The old pointer now reads the new text, as both calls wrote to one buffer.
  EXPECT_STREQ(colon, "x");
  EXPECT_STREQ(quote_styled_colon_slot(1, STYLE_C, "dir:name"), "\"dir\\:name\"");
}

TEST_F(QuoteSlots, ChangesOfTheDefaultReachOnlyTheirWrappers) {
  choose_quoting_style(nullptr, STYLE_C);
  exchange_quoting_flags(nullptr, QUOTE_ELIDE_OUTER);
  // With QUOTE_ELIDE_OUTER the quotes go when nothing needs them. The tab on the next line needs
  // an escape, so there they stay.
  EXPECT_STREQ(quote_default("a b"), "a b");
  EXPECT_STREQ(quote_default("a\tb"), "\"a\\tb\"");
  EXPECT_STREQ(quote_colon("a:b"), "\"a:b\""); // needed the quotes, which hold no set
  EXPECT_STREQ(quote_styled(STYLE_LITERAL, "a:b"), "a:b");
  // The message wrapper keeps its quotes although the default record asks to elide them, so it
  // does not take those flags.
  EXPECT_STREQ(quote_message("a b"), "'a b'");
  // The custom wrappers take the flags and extra_quoted, never the style.
  EXPECT_STREQ(quote_custom("<", ">", "a b"), "a b");
  // The argument holds the closing mark itself, so the marks are kept and the inner '>' is
  // escaped; otherwise it would read as the end.
  EXPECT_STREQ(quote_custom("<", ">", "a>b"), "<a\\>b>");
  exchange_quoting_flags(nullptr, 0);
  mark_extra_quoted(nullptr, 'b', 1);
  EXPECT_STREQ(quote_custom("<", ">", "ab"), "<a\\b>");
  // The 'b' marked in the default record is not escaped here, because this wrapper starts from a
  // record of its own.
  EXPECT_STREQ(quote_styled(STYLE_ESCAPE, "ab"), "ab");
}

TEST_F(QuoteSlots, MessageWrappersUseTheLocaleMarks) {
  ScopedLocale locale("en_US.UTF-8");
  ASSERT_TRUE(locale.ok());
  // The literal is split in two because a hex escape takes every hex digit after it: joined, \x98
  // would swallow the 'a' that follows.
  EXPECT_STREQ(quote_message("a b"), "\xE2\x80\x98"
                                     "a b\xE2\x80\x99");
}

TEST_F(QuoteSlots, SlotZeroKeepsItsStaticBufferBelow256Bytes) {
  // 255 bytes and the terminator fill the 256-byte buffer exactly, so this is the longest result
  // that stays out of the heap.
  std::string fits(255, 'a');
  char *result = quote_default(fits.c_str());
  // Comparing a char pointer with a std::string compares the text; where both sides are char
  // pointers, as in other tests here, EXPECT_EQ compares the addresses.
  EXPECT_EQ(result, fits);
  EXPECT_TRUE(quote_slot_store_uses_initial_buffer());
  EXPECT_EQ(quote_slot_store_capacity(0), 256u);

  // One byte more needs 256 + 1 = 257, which moves slot 0 to a heap buffer of just that size.
  std::string longer(256, 'b');
  result = quote_default(longer.c_str());
  EXPECT_EQ(result, longer);
  EXPECT_FALSE(quote_slot_store_uses_initial_buffer());
  EXPECT_EQ(quote_slot_store_capacity(0), 257u);

  // Buffers only grow.
  EXPECT_STREQ(quote_default("c"), "c");
  EXPECT_EQ(quote_slot_store_capacity(0), 257u);

  // Freeing the heap buffer (and never the static one) returns slot 0 to it.
  free_quote_slots();
  EXPECT_TRUE(quote_slot_store_uses_initial_buffer());
  EXPECT_EQ(quote_slot_store_capacity(0), 256u);
  EXPECT_STREQ(quote_default("d"), "d");
}

// Slot 0 already owns a heap buffer of 300 + 1 = 301 bytes when the one-entry vector has to grow.
// Its entry must be carried over, or the buffer would be lost and the earlier pointer would no
// longer match the slot.
TEST_F(QuoteSlots, SlotZeroGrownBeforeTheVectorSurvivesItsGrowth) {
  std::string longer(300, 'e');
  char *zero = quote_default(longer.c_str());
  EXPECT_STREQ(quote_default_slot(3, "x"), "x");
  EXPECT_EQ(quote_slot_store_count(), 8);
  EXPECT_EQ(zero, longer);
  EXPECT_EQ(quote_default(""), zero);
  EXPECT_EQ(quote_slot_store_capacity(0), 301u);
  free_quote_slots();
  EXPECT_TRUE(quote_slot_store_uses_initial_buffer());
}

// Slots 3 and 7 both take the vector from one entry to 8, while slot 20 takes it to 20 + 1 = 21.
// The store is freed between the cases so that each starts from one entry.
TEST_F(QuoteSlots, VectorGrowsFromOneSlot) {
  EXPECT_EQ(quote_slot_store_count(), 1);
  quote_default_slot(3, "x");
  EXPECT_EQ(quote_slot_store_count(), 8);
  // Growth adds entries without buffers; a slot gets its buffer when it is first used.
  EXPECT_EQ(quote_slot_store_capacity(7), 0u);
  free_quote_slots();
  quote_default_slot(20, "x");
  EXPECT_EQ(quote_slot_store_count(), 21);
  free_quote_slots();
  quote_default_slot(7, "x");
  EXPECT_EQ(quote_slot_store_count(), 8);
}

// The results point to buffers held by the entries, not into the vector, so they stay put when
// slot 20 makes the vector grow from 8 to 21 entries.
TEST_F(QuoteSlots, ResultsStayValidWhenTheVectorGrows) {
  char *one = quote_default_slot(1, "first");
  EXPECT_EQ(quote_slot_store_count(), 8);
  char *twenty = quote_default_slot(20, "second");
  EXPECT_EQ(quote_slot_store_count(), 21);
  EXPECT_STREQ(one, "first");
  EXPECT_STREQ(twenty, "second");
  EXPECT_EQ(quote_slot_store_capacity(12), 0u);
  // "again" is as long as "first", so it fits the buffer that is there and the address stays the
  // same.
  EXPECT_EQ(quote_default_slot(1, "again"), one);
}

TEST_F(QuoteSlots, FreeReturnsToTheInitialState) {
  // The temporary string lives until the call ends, which is enough because the result is kept in
  // the slot.
  quote_default_slot(5, std::string(400, 'f').c_str());
  quote_default(std::string(400, 'g').c_str());
  free_quote_slots();
  EXPECT_EQ(quote_slot_store_count(), 1);
  EXPECT_TRUE(quote_slot_store_uses_initial_buffer());
  quote_default_slot(2, "x");
  EXPECT_EQ(quote_slot_store_count(), 8);
}

TEST_F(QuoteSlots, NulBytesDroppedUnlessTheLengthIsAskedFor) {
  const char arg[] = "a\0b";
  EXPECT_EQ(std::string(quote_default_len(arg, 3)), "ab");

  // This front end has no way to report a length, so a NUL kept in the text would cut the result
  // short for its caller.
  char *dropped = quote_allocated(arg, 3, nullptr);
  EXPECT_EQ(std::string(dropped), "ab");
  free(dropped);

  size_t length = 0;
  errno = EPIPE;
  char *kept = quote_allocated_with_length(arg, 3, &length, nullptr);
  EXPECT_EQ(errno, EPIPE);
  EXPECT_EQ(length, 3u);
  // Reading four bytes takes in the terminator too, which the reported length of 3 leaves out.
  EXPECT_EQ(std::string(kept, 4), "a\0b\0"s);
  free(kept);
}

TEST_F(QuoteSlots, AllocatedResultsAreExactAndOwned) {
  QuotingOptions options{};
  options.style = STYLE_SHELL;
  size_t length = 0;
  errno = E2BIG;
  // SIZE_MAX means that the argument ends at its NUL.
  char *result = quote_allocated_with_length("it's\n", SIZE_MAX, &length, &options);
  EXPECT_EQ(errno, E2BIG);
  EXPECT_STREQ(result, "'it'\\''s\n'");
  // The apostrophe becomes four bytes, quote, backslash, quote, quote: 1 opening + 2 for "it" + 4
  // + 1 for "s" + 1 newline + 1 closing = 10.
  EXPECT_EQ(length, 10u);
  free(result);

  std::string big(5000, 'h');
  result = quote_allocated(big.c_str(), SIZE_MAX, &options);
  EXPECT_EQ(result, big);
  free(result);
}

TEST_F(QuoteSlots, IntoBufferFollowsTheEngineContract) {
  QuotingOptions options{};
  options.style = STYLE_C;
  char buffer[8];
  // The filler shows which bytes were written and which were left alone.
  memset(buffer, 'z', sizeof buffer);
  errno = EXDEV;
  // The return value is the full length, 3 letters and 2 quotes, even though only 3 bytes fit. A
  // result not below the size given was cut short.
  EXPECT_EQ(quote_into_buffer(buffer, 3, "abc", SIZE_MAX, &options), 5u);
  EXPECT_EQ(errno, EXDEV);
  // All three bytes hold text and none is a terminator, so a truncated buffer must not be read as
  // a C string. The 'z' shows that nothing was written past the size.
  EXPECT_EQ(std::string(buffer, 4), "\"abz");
  // A null buffer of size 0 only measures the result.
  EXPECT_EQ(quote_into_buffer(nullptr, 0, "abc", SIZE_MAX, &options), 5u);
  // Null options is the default record; its flags go through unchanged.
  EXPECT_EQ(quote_into_buffer(buffer, sizeof buffer, "a\0b", 3, nullptr), 3u);
  EXPECT_EQ(std::string(buffer, 4), "a\0b\0"s);
}

// The engine leaves errno to its callers, and a decoding of the locale's
// characters may set it (once for each lead byte that the decoder's kept
// answers do not know yet, so each call below has a lead of its own); the
// buffer and slot front ends keep it on every path: a name stored at once,
// the locale's marks, and the passes.
TEST_F(QuoteSlots, FrontEndsKeepErrnoOnEveryPath) {
  ScopedLocale locale("ja_JP.SJIS");
  ASSERT_TRUE(locale.ok());
  char buffer[64];
  // Four styles times two front ends use up eight lead bytes, 0x81 to 0x88.
  char lead = '\x81';
  for (QuoteStyle style : {STYLE_SHELL_ESCAPE, STYLE_C, STYLE_LOCALE, STYLE_CLOCALE}) {
    QuotingOptions options{};
    options.style = style;
    for (int front_end = 0; front_end < 2; ++front_end) {
      // 0xFF cannot be the second byte of a character in this encoding, so decoding fails at the
      // lead byte.
      const std::string undecodable = std::string(1, lead++) + "\xFF'x y";
      for (const std::string &arg : {"plain-name.txt"s, "don't panic"s, undecodable}) {
        SCOPED_TRACE(std::to_string(style) + " " + std::to_string(front_end) + " " + arg);
        errno = ENOTTY;
        if (front_end == 0)
          quote_into_buffer(buffer, sizeof buffer, arg.c_str(), SIZE_MAX, &options);
        else
          quote_styled_slot(1, style, arg.c_str());
        EXPECT_EQ(errno, ENOTTY);
      }
    }
  }
}

TEST_F(QuoteSlots, ErrnoKeptWhenSlotsAndBuffersAreAllocated) {
  std::string big(1000, 'k');
  errno = ENOSPC;
  // A single call here has to grow the vector and also allocate a buffer of 1001 bytes.
  EXPECT_EQ(quote_default_slot(60, big.c_str()), big);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(quote_default(big.c_str()), big);
  EXPECT_EQ(errno, ENOSPC);
  // Zero has to be kept like any other value, not taken to mean that there is nothing to restore.
  errno = 0;
  quote_default_slot(61, "x");
  EXPECT_EQ(errno, 0);
}

using Violation = std::function<void()>;

// No fixture is needed, since each violation runs in a child process and whatever it changes is
// gone with that process.
TEST(QuoteSlotsDeath, ContractViolationsAbort) {
  // Static, so that the lambdas below can use it without a capture.
  static QuotingOptions custom_without_strings{};
  custom_without_strings.style = STYLE_CUSTOM;
  std::vector<std::pair<const char *, Violation>> violations = {
      {"slot -1", [] { quote_default_slot(-1, "x"); }},
      {"slot 2147483647", [] { quote_default_slot(INT_MAX, "x"); }},
      {"slot -1 of the message wrapper", [] { quote_message_slot(-1, "x"); }},
      {"quote_styled, custom", [] { quote_styled(STYLE_CUSTOM, "x"); }},
      {"quote_styled_len, custom", [] { quote_styled_len(STYLE_CUSTOM, "x", 1); }},
      {"quote_styled_slot, custom", [] { quote_styled_slot(1, STYLE_CUSTOM, "x"); }},
      {"quote_styled_slot_len, custom", [] { quote_styled_slot_len(1, STYLE_CUSTOM, "x", 1); }},
      {"quote_styled_colon_slot, custom", [] { quote_styled_colon_slot(1, STYLE_CUSTOM, "x"); }},
      {"quote_styled, style 11", [] { quote_styled(static_cast<QuoteStyle>(11), "x"); }},
      {"quote_custom, null close", [] { quote_custom("<", nullptr, "x"); }},
      {"quote_custom, null open", [] { quote_custom(nullptr, ">", "x"); }},
      {"quote_custom_len, null close", [] { quote_custom_len("<", nullptr, "x", 1); }},
      {"quote_custom_slot, null close", [] { quote_custom_slot(1, "<", nullptr, "x"); }},
      {"quote_custom_slot_len, null open", [] { quote_custom_slot_len(1, nullptr, ">", "x", 1); }},
      {"custom record without strings, buffer",
       [] { quote_into_buffer(nullptr, 0, "x", 1, &custom_without_strings); }},
      {"custom record without strings, heap",
       [] { quote_allocated("x", 1, &custom_without_strings); }},
      {"custom default without strings",
       [] {
         // This changes the default record in the child only; the parent's record keeps its style.
         choose_quoting_style(nullptr, STYLE_CUSTOM);
         quote_default("x");
       }},
  };
  for (const auto &[name, violation] : violations) {
    SCOPED_TRACE(name);
    // Only death by SIGABRT passes. A normal return, or a crash by another signal such as SIGSEGV
    // from using a null mark, fails the row.
    EXPECT_EXIT(violation(), testing::KilledBySignal(SIGABRT), "");
  }
}

} // namespace
