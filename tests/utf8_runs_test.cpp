// Runs of bytes written unchanged in a UTF-8 locale, against a walk of the
// same bytes with the C library's mbrtoc32 and iswprint: seeded strings of
// plain and other ASCII bytes, printable and unprintable characters, invalid
// and cut-short sequences, with random plain tables and stop texts.
#include "mbdecode_internal.h"
#include "utf8runs_internal.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "seeded_random.h"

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

constexpr uint64_t input_seed = 0x6A09E667;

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
    // The first and last characters of each length, and the nearest ones to
    // surrogates, above them, and a Greek letter beside unassigned code points.
    "\xC2\xA0",
    "\xDF\xBF",
    "\xE0\xA0\x80",
    "\xED\x9F\xBF",
    "\xEE\x80\x80",
    "\xEF\xBF\xBD",
    "\xF0\x90\x80\x80",
    "\xF4\x8F\xBF\xBD",
    "\xCE\xB1",
    "\xCD\xB8",
};

constexpr uint32_t piece_count = sizeof pieces / sizeof pieces[0];

std::string random_string(SeededRandom &random) {
  std::string bytes;
  size_t parts = random.below(12);
  for (size_t k = 0; k < parts; ++k) {
    if (random.below(2) == 0)
      bytes += static_cast<char>(random.below(128));
    else
      bytes += pieces[random.below(piece_count)];
  }
  return bytes;
}

// Long runs of mostly printable text, for the steps of thirty-two bytes:
// ASCII letters and printable characters, with now and then a piece of any
// kind, a byte of any value, or one piece repeated across a step's end.
std::string long_random_string(SeededRandom &random) {
  std::string bytes;
  size_t parts = 20 + random.below(120);
  for (size_t k = 0; k < parts; ++k) {
    uint32_t kind = random.below(64);
    if (kind < 24)
      bytes += static_cast<char>('a' + random.below(26));
    else if (kind < 52)
      bytes += pieces[random.below(6)];
    else if (kind < 62)
      bytes += pieces[random.below(piece_count)];
    else
      bytes += static_cast<char>(random.below(256));
  }
  return bytes;
}

std::string hex_of(const std::string &bytes) {
  std::string text;
  for (unsigned char byte : bytes) {
    char hex[4];
    snprintf(hex, sizeof hex, "%02X ", byte);
    text += hex;
  }
  return text;
}

class Utf8RunTest : public testing::TestWithParam<const char *> {
protected:
  void SetUp() override {
    ASSERT_NE(setlocale(LC_ALL, GetParam()), nullptr) << "locale " << GetParam() << " is missing";
    set = printable_set_of_current_locale();
    ASSERT_NE(set, nullptr);
  }
  void TearDown() override {
    setlocale(LC_ALL, "C");
    EXPECT_EQ(mismatches, 0u) << "first mismatch: " << first_mismatch;
  }

  // The run from `from` found by utf8_copied_run_end, in steps of
  // thirty-two bytes or not, against the walk; a difference is a mismatch.
  void compare(const std::string &bytes, size_t from, const PlainTable &plain,
               const std::string &stop, bool in_steps) {
    const unsigned char *arg = reinterpret_cast<const unsigned char *>(bytes.data());
    Utf8RunStop run_stop = {reinterpret_cast<const unsigned char *>(stop.data()), stop.size()};
    AsciiNibbleSet nibbles = ascii_nibble_set_of(plain.of);
    size_t expected = run_end_by_character(bytes, from, plain, stop);
    size_t found = utf8_copied_run_end(arg, from, bytes.size(), plain.of, *set, run_stop,
                                       [&] { return in_steps ? &nibbles : nullptr; });
    if (found != expected && mismatches++ == 0)
      first_mismatch = hex_of(bytes) + "from " + std::to_string(from) + ", stop " + hex_of(stop) +
                       ": expected " + std::to_string(expected) + ", found " +
                       std::to_string(found);
  }

  PrintableSet *set = nullptr;
  unsigned mismatches = 0;
  std::string first_mismatch;
};

TEST_P(Utf8RunTest, EndsWhereAWalkCharacterByCharacterEnds) {
  SeededRandom random(input_seed);
  for (int round = 0; round < 200000; ++round) {
    PlainTable plain;
    for (bool &entry : plain.of)
      entry = random.below(8) != 0;
    // The closing quotation mark, a character of four bytes, a lone byte.
    const char *const stops[] = {"", "\xE2\x80\x99", "\xF0\x9F\x98\x80", "\xC3"};
    std::string stop = stops[random.below(4)];
    std::string bytes = random_string(random);
    size_t from = bytes.empty() ? 0 : random.below(static_cast<uint32_t>(bytes.size()));
    compare(bytes, from, plain, stop, false);
  }
}

// The same with the steps of thirty-two bytes: each step takes only what the
// walk takes, and stops where it cannot vouch for a character.
TEST_P(Utf8RunTest, LongRunsInStepsEndWhereAWalkCharacterByCharacterEnds) {
  if (!utf8_vector_steps_available())
    GTEST_SKIP() << "this processor has no AVX2";
  SeededRandom random(input_seed);
  for (int round = 0; round < 40000; ++round) {
    PlainTable plain;
    for (bool &entry : plain.of)
      entry = random.below(64) != 0;
    plain.of[static_cast<unsigned char>('a' + random.below(26))] = random.below(4) != 0;
    // As above, and a character of two bytes, a text of two characters, and
    // one that begins inside a character.
    const char *const stops[] = {
        "", "\xE2\x80\x99", "\xF0\x9F\x98\x80", "\xC3", "\xC3\xA9", "\xC3\xA9\xE6\x96\x87", "\xA9"};
    std::string stop = stops[random.below(7)];
    std::string bytes = long_random_string(random);
    size_t from = random.below(8) == 0 ? random.below(static_cast<uint32_t>(bytes.size())) : 0;
    compare(bytes, from, plain, stop, true);
  }
}

// Every pair of bytes from 80 up and byte after it, and every lead from E0
// up with every second byte and third bytes at the edges of their ranges,
// each among plain letters at the start of a step, across the middle of
// its two halves and across its end. The first step begins at byte 16.
TEST_P(Utf8RunTest, StepsJudgeEverySequenceAsTheWalkDoes) {
  if (!utf8_vector_steps_available())
    GTEST_SKIP() << "this processor has no AVX2";
  PlainTable plain;
  for (unsigned byte = 0; byte < 128; ++byte)
    plain.of[byte] = byte >= 'a' && byte <= 'z';
  const unsigned char edges[] = {0x00, 0x61, 0x7F, 0x80, 0x8F, 0x90,
                                 0x9F, 0xA0, 0xBF, 0xC0, 0xE0, 0xFF};
  auto compare_everywhere = [&](const std::string &sequence) {
    for (size_t place : {16, 17, 18, 29, 30, 31, 32, 45, 46, 47, 48}) {
      std::string bytes(place, 'a');
      bytes += sequence;
      bytes.append(48, 'b');
      compare(bytes, 0, plain, "", true);
    }
  };
  for (unsigned lead = 0x80; lead < 0x100; ++lead)
    for (unsigned second = 0; second < 0x100; ++second) {
      std::string pair = {static_cast<char>(lead), static_cast<char>(second)};
      if (lead < 0xE0) {
        compare_everywhere(pair);
        continue;
      }
      for (unsigned char third : edges)
        for (char fourth : lead < 0xF0 ? std::string("a") : std::string("a\x80\xBF\xC0", 4))
          compare_everywhere(pair + static_cast<char>(third) + fourth);
    }
}

// Texts of a few kilobytes, long enough for the steps to make their tables
// of printable sub-blocks from the set as they meet characters: words of
// every length of character, with more leads that are not wholly printable
// than the tables have room for, and in each a character that must end the
// run (unprintable beside printable ones in their sub-block, invalid, cut
// short, a plain ASCII byte left out, the stop text) planted at places
// across a step's edges.
TEST_P(Utf8RunTest, LongTextsInStepsEndWhereAWalkEnds) {
  if (!utf8_vector_steps_available())
    GTEST_SKIP() << "this processor has no AVX2";
  PlainTable plain;
  for (unsigned byte = 0; byte < 128; ++byte)
    plain.of[byte] = byte >= ' ' && byte != '\\';
  struct Case {
    std::vector<const char *> words;
    const char *stop;
  };
  const Case cases[] = {
      // Kana beside kanji, Greek, Cyrillic, quotation marks, an emoji.
      {{"\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB", "\xE6\x97\xA5\xE6\x9C\xAC",
        "\xCE\xB1\xCE\xB2", "\xD0\xBF\xD1\x80", "\xE2\x80\x9Cq\xE2\x80\x9D", "\xF0\x9F\x98\x80",
        "file"},
       ""},
      // Leads E1, E2, E3 and EA, characters of sub-blocks that are not
      // wholly printable (U+3042, U+3090), and four-byte characters of two
      // planes.
      {{"\xE1\x83\x90", "\xE2\x86\x92", "\xE3\x81\x82", "\xE3\x82\x90", "\xEA\xB0\x80",
        "\xF0\x9F\x98\x80", "\xF0\x90\x8C\xB0", "\xF0\xA0\x80\x80", "ab"},
       "\xE2\x80\x99"},
      // Kana alone, of sub-blocks that are not wholly printable.
      {{"\xE3\x82\x90", "\xE3\x81\x82", "ab"}, ""},
      // The stop character among others of its sub-block.
      {{"\xE2\x80\x98x\xE2\x80\x9C", "\xC3\xA9", "name"}, "\xE2\x80\x99"},
      {{"\xC3\xA9t\xC3\xA9", "\xC3\xA8"}, "\xC3\xA9x"},
      // Characters of two bytes in sub-blocks that are not wholly printable
      // (U+03AC, U+0371, U+0531), of one lead and of more leads than the
      // exact tables hold.
      {{"\xCE\xAC\xCE\xBB", "\xCE\xAE", "to"}, ""},
      {{"\xCE\xAC\xCE\xBB", "\xCE\xAE", "\xCD\xB1", "\xD4\xB1\xD4\xB2", "to"}, ""},
      // Pairs that share an entry of the blocks' cache (C3 and D3; E2 81 and
      // E3 80), beside characters of four bytes of leads F0 and F3.
      {{"\xC3\xA9", "\xD3\x91", "\xE2\x81\x80", "\xE3\x80\x81", "\xF0\x9F\x98\x80",
        "\xF3\xB0\x80\x80", "x"},
       "\xE2\x80\x99"},
      // Hangul syllables of many pairs of the leads EA and ED, which get rows
      // of their own, beside those of the leads EB and EC.
      {{"\xEA\xB0\x80\xEA\xB1\x84", "\xEA\xB2\xBD\xEA\xB3\xA0", "\xEA\xB4\x80\xEA\xB5\xAD",
        "\xEA\xB8\x80\xEA\xB9\x80", "\xEA\xBB\x98\xEA\xBF\xA8", "\xED\x95\x9C\xED\x8C\x8C",
        "\xED\x85\x8C\xED\x8A\xB8", "\xED\x9E\xA3\xED\x80\x80", "\xEB\x82\x98\xEC\x9D\xB4"},
       ""},
      // Samaritan, Devanagari, Malayalam, Thai and Tibetan: many pairs of the
      // lead E0, which also begins overlong forms.
      {{"\xE0\xA0\x80", "\xE0\xA4\x95\xE0\xA5\x80", "\xE0\xB4\xA0", "\xE0\xB8\x91", "\xE0\xBC\x80",
        "A"},
       ""},
  };
  const char *const faults[] = {"\xE2\x80\x99", "\xE3\x82\x97", "\xCE\xA2", "\xE2\x80\xA8", "\x80",
                                "\xE3\x82", "\\", "\xF0\x9F\x98", "\xED\xA0\x80",
                                "\xF4\x90\x80\x80",
                                // The last bytes of U+1F600 after another lead,
                                // and its last two after another second byte
                                // (U+5F600 and U+3F600 are unassigned).
                                "\xF1\x9F\x98\x80", "\xF0\xBF\x98\x80",
                                // Unassigned, in a row of a lead with rows.
                                "\xED\x9F\x87",
                                // Overlong forms of A, and U+37D8 with a
                                // continuation byte too many, in the last bytes
                                // of U+1F600.
                                "\xE0\x81\x81", "\xC1\x81", "\xE3\x9F\x98\x80"};
  SeededRandom random(input_seed);
  for (const Case &c : cases) {
    std::string text;
    while (text.size() < 6000) {
      text += c.words[random.below(static_cast<uint32_t>(c.words.size()))];
      text += ' ';
    }
    for (const char *fault : faults)
      for (size_t place : {100, 1000, 1023, 1025, 3000, 5990}) {
        std::string bytes = text;
        // At a character's start.
        while ((static_cast<unsigned char>(bytes[place]) & 0xC0) == 0x80)
          ++place;
        bytes.insert(place, fault);
        compare(bytes, 0, plain, c.stop, true);
        compare(bytes, 1 + random.below(64), plain, c.stop, true);
      }
  }
}

// The end of a run of bytes alone from `from`, before last, as a walk with
// the C library reads it: bytes that members takes and that begin no
// character longer than one byte, and characters of two and three bytes,
// which are written as their bytes where they are not printable (all
// taken) and copied where they are, while copy allows it, room is left and
// stop does not begin there; copied gets their places.
size_t lone_run_by_walk(const std::vector<unsigned char> &bytes, size_t from, size_t last,
                        const bool *members, bool copy, size_t room, const std::string &stop,
                        std::vector<size_t> &copied) {
  size_t i = from;
  while (i < last && members[bytes[i]]) {
    mbstate_t state{};
    char32_t c;
    const char *at = reinterpret_cast<const char *>(bytes.data()) + i;
    size_t length = mbrtoc32(&c, at, bytes.size() - i, &state);
    if (length <= 1 || length == static_cast<size_t>(-1)) {
      ++i;
      continue;
    }
    if (length > 3 || i + length > last)
      break;
    if (iswprint(static_cast<wint_t>(c)) == 0) {
      if (!members[bytes[i + 1]] || (length == 3 && !members[bytes[i + 2]]))
        break;
    } else {
      if (!copy || copied.size() == room ||
          (!stop.empty() && stop.size() <= bytes.size() - i &&
           stop.compare(0, stop.size(), at, stop.size()) == 0))
        break;
      copied.push_back(i);
    }
    i += length;
  }
  return i;
}

// Bytes of every kind (ASCII, continuation bytes, leads, characters of two
// and three bytes printable or not, invalid and longer ones), with random
// sets that leave out a few values, and every start within a step: the
// loop byte by byte ends where the walk does, with the same characters
// copied, and so does the walk of the steps and the loop, with the room for
// copies, the copying itself and the stop text varied.
TEST_P(Utf8RunTest, LoneBytesEndWhereAWalkEnds) {
  // The answers of the characters of two and three bytes known, as a pass
  // that has read them has them: the runs end at the others, whose answers
  // their caller finds.
  for (char32_t c = 0x80; c < 0x10000; c += printable_sets::page_size)
    set_holds_printable(*set, c);
  const bool steps = utf8_vector_steps_available();
  SeededRandom random(input_seed);
  const unsigned char firsts[] = {0x00, 0x41, 0x80, 0xC0};
  const char *const characters[] = {
      "\xC3\xA9",         "\xD0\xBF",      "\xDF\xBF",     "\xC2\x85",     "\xCD\xB8",
      "\xC0\xAF",         "\xE6\x96\x87",  "\xE2\x80\x99", "\xE2\x80\xA8", "\xE0\xA0\x80",
      "\xE0\x9F\xBF",     "\xED\x9F\xBF",  "\xED\xA0\x80", "\xEF\xBF\xBE", "\xE3\x84\x80",
      "\xF0\x9F\x98\x80", "\xE6\x96\x87x", "\xE6\x96",     "\xC2"};
  const std::string stops[] = {"", "\xE2\x80\x99", "\xC3\xA9", "\xE6\x96\x87x"};
  for (int round = 0; round < 20000; ++round) {
    bool members[256];
    uint32_t left_out = random.below(4) == 0 ? 0 : 1 + random.below(16);
    for (bool &member : members)
      member = left_out == 0 || random.below(256) >= left_out;
    // Mostly one kind of byte, so that runs get long enough for the steps.
    std::vector<unsigned char> bytes;
    size_t size = 64 + random.below(96);
    unsigned char first = firsts[random.below(4)];
    while (bytes.size() < size) {
      uint32_t kind = random.below(16);
      if (kind < 3) {
        const char *character = characters[random.below(sizeof characters / sizeof characters[0])];
        bytes.insert(bytes.end(), character, character + strlen(character));
      } else {
        bytes.push_back(kind == 3 ? static_cast<unsigned char>(random.below(256))
                                  : static_cast<unsigned char>(first + random.below(64)));
      }
    }
    const size_t last = bytes.size() - 1 - random.below(4);
    const size_t from = random.below(32);
    const bool copy = random.below(4) != 0;
    const unsigned room = random.below(3) == 0 ? random.below(4) : 32;
    const std::string &stop = stops[random.below(4)];
    std::vector<size_t> expected_copies;
    size_t expected =
        lone_run_by_walk(bytes, from, last, members, copy, room, stop, expected_copies);
    const std::string what = "round " + std::to_string(round) + ": " +
                             hex_of(std::string(bytes.begin(), bytes.end())) + "from " +
                             std::to_string(from) + ", last " + std::to_string(last);

    const unsigned char *arg = bytes.data();
    size_t copied_at[32];
    unsigned char copied_length[32];
    unsigned count = 0;
    TakenCharacters taken = {
        set,    copy,      {reinterpret_cast<const unsigned char *>(stop.data()), stop.size()},
        arg,    copied_at, copied_length,
        &count, room};
    const unsigned char *by_byte =
        lone_bytes_end_by_byte(arg + from, arg + last, arg + bytes.size(), members, taken);
    ASSERT_EQ(static_cast<size_t>(by_byte - arg), expected) << what;
    ASSERT_EQ(std::vector<size_t>(copied_at, copied_at + count), expected_copies) << what;
    if (!steps)
      continue;
    ByteNibbleSet nibbles = byte_nibble_set_of(members);
    count = 0;
    const unsigned char *stepped =
        lone_bytes_run_end(arg + from, arg + last, arg + bytes.size(), members, &nibbles, taken);
    ASSERT_EQ(stepped, by_byte) << what;
    ASSERT_EQ(std::vector<size_t>(copied_at, copied_at + count), expected_copies) << what;
    for (unsigned k = 0; k < count; ++k)
      ASSERT_EQ(copied_length[k], bytes[copied_at[k]] < 0xE0 ? 2 : 3) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Utf8Locales, Utf8RunTest, testing::Values("C.UTF-8", "en_US.UTF-8"),
                         [](const testing::TestParamInfo<const char *> &info) {
                           return std::string(info.param).substr(0, info.param[0] == 'C' ? 1 : 5);
                         });

} // namespace
