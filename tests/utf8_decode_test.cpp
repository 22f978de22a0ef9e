// The engine's own UTF-8 decoder against the C library's mbrtoc32, in the
// two UTF-8 locales generated for the tests: every sequence of one to three
// bytes, every four-byte sequence that starts with F0 to F4, and a seeded
// sample of the rest, each also cut short. Every sequence is decoded from the
// end of a page followed by one that cannot be read, so that reading past
// the bytes given would crash the test.
#include "mbdecode_internal.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include <gtest/gtest.h>

#include "guarded_memory.h"
#include "seeded_random.h"

namespace {

constexpr char32_t untouched = 0xDEADBEEF;

std::string hex(const unsigned char *bytes, size_t count) {
  std::string text;
  for (size_t k = 0; k < count; ++k) {
    char byte[4];
    snprintf(byte, sizeof byte, "%s%02X", k ? " " : "", bytes[k]);
    text += byte;
  }
  return text;
}

std::string describe(size_t result, char32_t c) {
  if (result == utf8_decoding::invalid)
    return "invalid";
  if (result == utf8_decoding::cut_short)
    return "cut short";
  char text[48];
  snprintf(text, sizeof text, "%zu bytes, U+%04X", result, static_cast<unsigned>(c));
  return text;
}

class Utf8DecodeTest : public testing::TestWithParam<const char *> {
protected:
  void SetUp() override {
    ASSERT_TRUE(guarded.ok());
    ASSERT_NE(setlocale(LC_ALL, GetParam()), nullptr) << "locale " << GetParam() << " is missing";
  }
  void TearDown() override {
    setlocale(LC_ALL, "C");
    EXPECT_EQ(mismatches, 0u) << "first mismatch: " << first_mismatch;
  }

  // Decodes the first count bytes both ways; a difference in the result, the
  // character, or a store where nothing was decoded is a mismatch.
  void compare(const unsigned char *bytes, size_t count) {
    const unsigned char *at = reinterpret_cast<const unsigned char *>(guarded.place(bytes, count));
    mbstate_t state{};
    char32_t expected = untouched;
    size_t expected_result = mbrtoc32(&expected, reinterpret_cast<const char *>(at), count, &state);
    char32_t decoded = untouched;
    size_t result = decode_utf8_char(&decoded, at, count);
    bool decodes = expected_result < utf8_decoding::cut_short;
    if (result == expected_result && (decodes ? decoded == expected : decoded == untouched))
      return;
    if (mismatches++ == 0)
      first_mismatch = hex(bytes, count) + ": mbrtoc32 " + describe(expected_result, expected) +
                       ", decode_utf8_char " + describe(result, decoded);
  }

  // Every count-byte string whose first bytes are prefix.
  void compare_every_continuation(const unsigned char *prefix, size_t prefix_length, size_t count) {
    unsigned char bytes[4] = {};
    for (size_t k = 0; k < prefix_length; ++k)
      bytes[k] = prefix[k];
    uint32_t variants = uint32_t{1} << (8 * (count - prefix_length));
    for (uint32_t variant = 0; variant < variants; ++variant) {
      for (size_t k = prefix_length; k < count; ++k)
        bytes[k] = static_cast<unsigned char>(variant >> (8 * (count - 1 - k)));
      compare(bytes, count);
    }
  }

  GuardedMemory guarded{16};
  size_t mismatches = 0;
  std::string first_mismatch;
};

// With the strings of one and two bytes, these hold every cut-short prefix
// of themselves and of the four-byte strings below.
TEST_P(Utf8DecodeTest, EverySequenceOfUpToThreeBytes) {
  for (size_t count = 1; count <= 3; ++count)
    compare_every_continuation(nullptr, 0, count);
}

TEST_P(Utf8DecodeTest, EveryFourByteSequenceFromF0ToF4) {
  for (unsigned char lead = 0xF0; lead <= 0xF4; ++lead)
    compare_every_continuation(&lead, 1, 4);
}

// Four-byte strings with the other leads, and the five- and six-byte forms
// that the C library still reads, each with every prefix. Most bytes after
// the first are continuation bytes, so that the sample reaches the ends of
// long sequences.
TEST_P(Utf8DecodeTest, SeededSampleOfLongerSequencesAndTheirPrefixes) {
  SeededRandom random(0x9E3779B9);
  auto next = [&random] { return random.next(); };
  for (int round = 0; round < 2000000; ++round) {
    unsigned char bytes[7];
    uint32_t choice = next();
    bytes[0] = static_cast<unsigned char>(choice % 4 == 0 ? 0xF5 + next() % 11 : next());
    for (size_t k = 1; k < sizeof bytes; ++k) {
      unsigned char byte = static_cast<unsigned char>(next());
      bytes[k] = next() % 8 != 0 ? (byte & 0x3F) | 0x80 : byte;
    }
    for (size_t count = 1; count <= sizeof bytes; ++count)
      compare(bytes, count);
  }
}

INSTANTIATE_TEST_SUITE_P(Utf8Locales, Utf8DecodeTest, testing::Values("C.UTF-8", "en_US.UTF-8"),
                         [](const testing::TestParamInfo<const char *> &info) {
                           return std::string(info.param).substr(0, info.param[0] == 'C' ? 1 : 5);
                         });

} // namespace
