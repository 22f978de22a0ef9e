// Runs of bytes written unchanged in a UTF-8 locale, against a walk of the
// same bytes with the C library's mbrtoc32 and iswprint: seeded strings of
// plain and other ASCII bytes, printable and unprintable characters, invalid
// and cut-short sequences, with random plain tables and stop texts.
#include "mbdecode_internal.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct PlainTable {
  bool of[128];
};

// The run's end as the rules for single characters give it.
size_t run_end_by_character(const std::string &bytes, size_t from, const PlainTable &plain,
                            const std::string &stop) {
  size_t i = from;
  while (i < bytes.size()) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      if (!plain.of[byte])
        break;
      ++i;
      continue;
    }
    if (!stop.empty() && bytes.compare(i, stop.size(), stop) == 0)
      break;
    mbstate_t state{};
    char32_t c;
    size_t length = mbrtoc32(&c, bytes.data() + i, bytes.size() - i, &state);
    if (length >= static_cast<size_t>(-3) || iswprint(static_cast<wint_t>(c)) == 0)
      break;
    i += length;
  }
  return i;
}

class InputRandom {
public:
  uint32_t below(uint32_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ % bound;
  }

private:
  uint32_t state_ = 0x6A09E667;
};

// Printable characters of two to four bytes (a page boundary, the closing
// quotation mark, private use above the kept planes among them), characters
// that are not printable, and sequences that are invalid or, at the end of
// a string, cut short.
const char *const pieces[] = {
    "\xC3\xA9",
    "\xE6\x96\x87",
    "\xF0\x9F\x98\x80",
    "\xE2\x80\x99",
    "\xD0\xBF",
    "\xE3\x83\xBF",
    "\xE3\x84\x80",
    "\xF3\xB0\x80\x80",
    "\xC2\x85",
    "\xC2\x9F",
    "\xEF\xBF\xBE",
    "\xE2\x80\xA8",
    "\x80",
    "\xFF",
    "\xC0\xAF",
    "\xE0\x80\x80",
    "\xED\xA0\x80",
    "\xF4\x90\x80\x80",
    "\xF8\x88\x80\x80\x80",
    "\xE6\x96",
    "\xF0\x9F\x98",
    "\xC3",
};

std::string random_string(InputRandom &random) {
  std::string bytes;
  size_t parts = random.below(12);
  for (size_t k = 0; k < parts; ++k) {
    if (random.below(2) == 0)
      bytes += static_cast<char>(random.below(128));
    else
      bytes += pieces[random.below(sizeof pieces / sizeof pieces[0])];
  }
  return bytes;
}

class Utf8RunTest : public testing::TestWithParam<const char *> {
protected:
  void SetUp() override {
    ASSERT_NE(setlocale(LC_ALL, GetParam()), nullptr) << "locale " << GetParam() << " is missing";
  }
  void TearDown() override { setlocale(LC_ALL, "C"); }
};

TEST_P(Utf8RunTest, EndsWhereAWalkCharacterByCharacterEnds) {
  PrintableSet *set = printable_set_of_current_locale();
  ASSERT_NE(set, nullptr);
  InputRandom random;
  unsigned mismatches = 0;
  std::string first;
  for (int round = 0; round < 200000; ++round) {
    PlainTable plain;
    for (bool &entry : plain.of)
      entry = random.below(8) != 0;
    // The closing quotation mark, a character of four bytes, a lone byte.
    const char *const stops[] = {"", "\xE2\x80\x99", "\xF0\x9F\x98\x80", "\xC3"};
    std::string stop = stops[random.below(4)];
    std::string bytes = random_string(random);
    size_t from = bytes.empty() ? 0 : random.below(static_cast<uint32_t>(bytes.size()));
    const unsigned char *arg = reinterpret_cast<const unsigned char *>(bytes.data());
    size_t expected = run_end_by_character(bytes, from, plain, stop);
    Utf8RunStop run_stop = {reinterpret_cast<const unsigned char *>(stop.data()), stop.size()};
    size_t found = utf8_copied_run_end(arg, from, bytes.size(), plain.of, *set, run_stop);
    if (found == expected)
      continue;
    if (mismatches++ == 0) {
      for (unsigned char byte : bytes) {
        char hex[4];
        snprintf(hex, sizeof hex, "%02X ", byte);
        first += hex;
      }
      first += "from " + std::to_string(from) + ": expected " + std::to_string(expected) +
               ", found " + std::to_string(found);
    }
  }
  EXPECT_EQ(mismatches, 0u) << first;
}

INSTANTIATE_TEST_SUITE_P(Utf8Locales, Utf8RunTest, testing::Values("C.UTF-8", "en_US.UTF-8"),
                         [](const testing::TestParamInfo<const char *> &info) {
                           return std::string(info.param).substr(0, info.param[0] == 'C' ? 1 : 5);
                         });

} // namespace
