// The multibyte decoder in the "C" locale, where it falls back to bytes, and
// in real multibyte locales under LOCPATH, where it must not.
#include "mbdecode.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"

namespace {

// The tests select a locale, pass bytes to decode_multibyte_char and check the returned length,
// the stored character and the conversion state. DecodeTest zeroes its state before each test and
// puts the "C" locale back afterwards, since the locale belongs to the whole process. Table cases
// that can stop in mid-sequence get a state of their own, so that no partial character reaches the
// next case. The private state behind a null state pointer outlives a call, so its moves between
// locales are tested in child processes.
constexpr size_t invalid = static_cast<size_t>(-1);
constexpr size_t incomplete = static_cast<size_t>(-2);
// Lies above 0x10ffff, the last code point, so no decoded character can equal it; finding it after
// a call shows that nothing was stored.
constexpr char32_t untouched = 0xdeadbeef;

class DecodeTest : public testing::Test {
protected:
  // A zero-filled mbstate_t is the initial conversion state.
  void SetUp() override { memset(&state, 0, sizeof state); }
  void TearDown() override { setlocale(LC_ALL, "C"); }

  static void use_locale(const char *name) {
    // A fatal assertion returns from this helper only: the failure is recorded, but the calling
    // test runs on in the previous locale.
    ASSERT_NE(setlocale(LC_ALL, name), nullptr) << "locale " << name << " is missing";
  }

  mbstate_t state;
};

TEST_F(DecodeTest, EveryByteDecodesToItselfInTheCAndPosixLocales) {
  for (const char *locale : {"C", "POSIX"}) {
    use_locale(locale);
    // Starts at 1 because a zero byte is the NUL character, whose result is 0 and not 1.
    for (int value = 1; value < 256; ++value) {
      // The second byte is there to be left alone: a result of 1 shows that the decoder took only
      // the first.
      const char bytes[] = {static_cast<char>(value), 'x'};
      char32_t c = untouched;
      EXPECT_EQ(decode_multibyte_char(&c, bytes, sizeof bytes, &state), 1u)
          << "byte " << value << " in " << locale;
      // The expected value comes from the int, not the char, so byte 0xe9 has to give 0xe9 and not
      // a sign-extended 0xffffffe9.
      EXPECT_EQ(c, static_cast<char32_t>(value)) << "byte " << value << " in " << locale;
      EXPECT_TRUE(mbsinit(&state)) << "byte " << value << " in " << locale;
    }
    // With a null output pointer there is nowhere to store the character, yet the length still has
    // to be 1.
    const char high[] = "\xe9";
    EXPECT_EQ(decode_multibyte_char(nullptr, high, 1, &state), 1u) << locale;
  }
}

TEST_F(DecodeTest, FallbackKeepsTheLibrarysErrno) {
  use_locale("C");
  char32_t c;
  errno = 0;
  EXPECT_EQ(decode_multibyte_char(&c, "\xe9", 1, &state), 1u);
  // The call succeeds through the fallback, but the EILSEQ of the library's failed conversion
  // stays visible.
  EXPECT_EQ(errno, EILSEQ);
  // An arbitrary marker: a byte that converts without the fallback must leave errno alone.
  errno = 12345;
  EXPECT_EQ(decode_multibyte_char(&c, "a", 1, &state), 1u);
  EXPECT_EQ(errno, 12345);
}

// No fallback outside "C" and "POSIX": C.UTF-8 counts as a real locale.
TEST_F(DecodeTest, MultibyteLocalesPassFailuresOn) {
  // Byte 0xe9 opens a three-byte UTF-8 sequence and 0x81 a GB18030 one, so alone they are
  // incomplete; 0xff can start a character in neither encoding.
  const struct {
    const char *locale;
    const char *bytes;
    size_t expected;
  } cases[] = {
      {"C.UTF-8", "\xe9", incomplete},       {"C.UTF-8", "\xff", invalid},
      {"en_US.UTF-8", "\xe9", incomplete},   {"en_US.UTF-8", "\xff", invalid},
      {"zh_CN.GB18030", "\x81", incomplete}, {"zh_CN.GB18030", "\xff", invalid},
  };
  for (const auto &c : cases) {
    use_locale(c.locale);
    char32_t decoded = untouched;
    mbstate_t own_state{};
    EXPECT_EQ(decode_multibyte_char(&decoded, c.bytes, 1, &own_state), c.expected)
        << c.locale << " byte " << +static_cast<unsigned char>(c.bytes[0]);
    EXPECT_EQ(decoded, untouched) << c.locale;
  }
}

TEST_F(DecodeTest, ByteCountZeroIsPassedOnEvenInTheCLocale) {
  for (const char *locale : {"C", "en_US.UTF-8"}) {
    use_locale(locale);
    char32_t c = untouched;
    // The byte count rules: 0xe9 may not be read, so the fallback must not turn this result into
    // 1.
    EXPECT_EQ(decode_multibyte_char(&c, "\xe9", 0, &state), incomplete) << locale;
    EXPECT_EQ(c, untouched) << locale;
  }
}

TEST_F(DecodeTest, CompleteCharactersLeaveTheStateInitial) {
  // expected_length is both the result for the whole character and the number of bytes that the
  // split run feeds.
  const struct {
    const char *locale;
    const char *bytes;
    size_t expected_length;
    char32_t expected;
  } cases[] = {
      {"en_US.UTF-8", "\xc3\xa9", 2, U'\u00e9'},
      {"en_US.UTF-8", "\xf0\x9f\x98\x80", 4, U'\U0001F600'},
      {"zh_CN.GB18030", "\xd6\xd0", 2, U'\u4e2d'},
      {"zh_CN.GB18030", "\x90\x30\x81\x30", 4, U'\U00010000'},
      {"ja_JP.SJIS", "\x82\xa0", 2, U'\u3042'},
  };
  for (const auto &c : cases) {
    use_locale(c.locale);
    char32_t decoded = untouched;
    mbstate_t own_state{};
    EXPECT_EQ(decode_multibyte_char(&decoded, c.bytes, strlen(c.bytes), &own_state),
              c.expected_length)
        << c.locale << " " << c.expected_length << "-byte character";
    EXPECT_EQ(decoded, c.expected) << c.locale;
    EXPECT_TRUE(mbsinit(&own_state)) << c.locale;

    // The same character fed one byte at a time.
    mbstate_t split_state{};
    decoded = untouched;
    // Stops before the last byte: for the four bytes f0 9f 98 80, three calls return incomplete
    // and the call below completes the character.
    for (size_t i = 0; i + 1 < c.expected_length; ++i)
      EXPECT_EQ(decode_multibyte_char(&decoded, c.bytes + i, 1, &split_state), incomplete);
    EXPECT_FALSE(mbsinit(&split_state)) << c.locale;
    // The result counts only the bytes taken by this call, so it is 1 even for a four-byte
    // character.
    EXPECT_EQ(decode_multibyte_char(&decoded, c.bytes + c.expected_length - 1, 1, &split_state), 1u)
        << c.locale;
    EXPECT_EQ(decoded, c.expected) << c.locale;
    EXPECT_TRUE(mbsinit(&split_state)) << c.locale;
  }
}

// The C library's single-byte conversion keeps whatever a state held; the
// decoder clears it once a character is complete.
TEST_F(DecodeTest, LeftoverStateIsClearedAfterACompleteCharacter) {
  use_locale("C");
  mbstate_t leftover{};
  // __count is a member of glibc's mbstate_t; a nonzero value makes mbsinit deny that the state is
  // initial.
  leftover.__count = 8;
  mbstate_t library_state = leftover;
  char32_t c;
  // Run on a copy first, to show that the library alone leaves the state dirty; otherwise the
  // check on the decoder would prove nothing.
  ASSERT_EQ(mbrtoc32(&c, "a", 1, &library_state), 1u);
  ASSERT_FALSE(mbsinit(&library_state)) << "the C library now resets states itself";

  state = leftover;
  c = untouched;
  EXPECT_EQ(decode_multibyte_char(&c, "a", 1, &state), 1u);
  EXPECT_EQ(c, U'a');
  const mbstate_t initial{};
  // Compares the whole object, so leftovers outside __count would be noticed too.
  EXPECT_EQ(memcmp(&state, &initial, sizeof state), 0);
}

TEST_F(DecodeTest, NullBytesAreTheNulCharacter) {
  use_locale("en_US.UTF-8");
  char32_t c = untouched;
  // The literal holds a zero byte and then 'x'; the result is 0 although two bytes were offered.
  EXPECT_EQ(decode_multibyte_char(&c, "\0x", 2, &state), 0u);
  EXPECT_EQ(c, U'\0');

  // A null input resets the state to initial and stores nothing.
  c = untouched;
  EXPECT_EQ(decode_multibyte_char(&c, nullptr, 0, &state), 0u);
  EXPECT_EQ(c, untouched);
  EXPECT_TRUE(mbsinit(&state));
  // With a null input the byte count does not matter, and the private state is accepted as well.
  EXPECT_EQ(decode_multibyte_char(&c, nullptr, 5, nullptr), 0u);
  EXPECT_EQ(c, untouched);
}

TEST_F(DecodeTest, CallersWithoutAStateShareAPrivateOne) {
  use_locale("en_US.UTF-8");
  char32_t c = untouched;
  EXPECT_EQ(decode_multibyte_char(&c, "\xc3", 1, nullptr), incomplete);
  // The caller's own state is not the private one.
  EXPECT_EQ(decode_multibyte_char(&c, "\xa9", 1, &state), invalid);
  // The private state still holds 0xc3, so 0xa9 completes U+00E9. The next call finds that state
  // initial again, where a lone 0xa9 is invalid.
  EXPECT_EQ(decode_multibyte_char(&c, "\xa9", 1, nullptr), 1u);
  EXPECT_EQ(c, U'\u00e9');
  EXPECT_EQ(decode_multibyte_char(&c, "\xa9", 1, nullptr), invalid);
}

// The private state after a sequence cut short or an invalid one, each step
// in a child process, since the C library aborts on a state that another
// encoding left behind. Each step selects a locale ("" keeps the last one)
// and decodes bytes; the child prints every result and character.
TEST(PrivateDecodeState, StartsAfreshInAnotherCharacterSetAndAfterAnInvalidSequence) {
  struct Step {
    const char *locale;
    const char *bytes;
  };
  struct StateCase {
    const char *description;
    std::vector<Step> steps;
    std::string expected;
  };
  // In the last case 0xc3 waits for a continuation byte, the first "A" is not one and gives -1,
  // and the second "A" decodes to 41, which shows that the failed call dropped the 0xc3.
  const std::vector<StateCase> cases = {
      {"UTF-8 cut short, then the C locale",
       {{"en_US.UTF-8", "\xc3"}, {"C", "a"}},
       "-2 deadbeef|1 61|"},
      {"UTF-8 cut short, then GB18030",
       {{"en_US.UTF-8", "\xc3"}, {"zh_CN.GB18030", "\xd6\xd0"}},
       "-2 deadbeef|2 4e2d|"},
      {"GB18030 cut short, then UTF-8",
       {{"zh_CN.GB18030", "\x81"}, {"en_US.UTF-8", "\xc3\xa9"}},
       "-2 deadbeef|2 e9|"},
      {"another locale with the same character set keeps the sequence",
       {{"en_US.UTF-8", "\xc3"}, {"de_DE.UTF-8", "\xa9"}},
       "-2 deadbeef|1 e9|"},
      {"an invalid sequence leaves nothing behind",
       {{"en_US.UTF-8", "\xc3"}, {"", "A"}, {"", "A"}},
       "-2 deadbeef|-1 deadbeef|1 41|"},
  };
  for (const StateCase &test : cases) {
    ChildResult result = run_in_child([&test] {
      for (const Step &step : test.steps) {
        // A missing locale prints a text that no expected string contains, so the case fails with
        // the locale's name in the output.
        if (step.locale[0] != '\0' && setlocale(LC_ALL, step.locale) == nullptr) {
          printf("no locale %s|", step.locale);
          continue;
        }
        char32_t c = untouched;
        size_t length = decode_multibyte_char(&c, step.bytes, strlen(step.bytes), nullptr);
        // The cast to int makes the size_t results print as -1 and -2.
        printf("%d %x|", static_cast<int>(length), static_cast<unsigned>(c));
      }
    });
    EXPECT_TRUE(result.exited) << test.description << ": signal " << result.signal;
    EXPECT_EQ(result.out, test.expected) << test.description;
  }
}

} // namespace
