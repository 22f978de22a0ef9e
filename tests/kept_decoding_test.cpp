// The decoder's kept answers against mbrtowc and iswprint themselves, as the
// quoting engine reads a character with them: every string of one byte and
// of two (alone, and with the bytes after it that decide a longer form), and
// every GB18030 form of four bytes, in each test locale of a stateless
// multibyte encoding other than UTF-8; and two threads that fill and read
// one locale's answers at once.
#include "mbdecode_kept_internal.h"
#include "quoting/runs.h"

#include <cctype>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <pthread.h>
#include <sched.h>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "quoting_helpers.h"

namespace {

using quoting_engine::CharacterReading;
using quoting_engine::QuotePass;

// How the engine must read the character at the start of the count bytes:
// as mbrtowc and iswprint say, a sequence cut short running on over the
// bytes that have no rule of their own.
CharacterReading library_reading(const unsigned char *bytes, size_t count) {
  wchar_t decoded = 0;
  mbstate_t state;
  memset(&state, 0, sizeof state);
  size_t result = mbrtowc(&decoded, reinterpret_cast<const char *>(bytes), count, &state);
  if (result == static_cast<size_t>(-1))
    return {1, false, false};
  if (result == static_cast<size_t>(-2)) {
    size_t length = 1;
    while (length < count &&
           quoting_engine::takes_no_rule_of_its_own(static_cast<char>(bytes[length])))
      ++length;
    return {length, false, false};
  }
  return {result == 0 ? 1 : result, iswprint(static_cast<wint_t>(decoded)) != 0, true};
}

// The engine's reading of multibyte characters, set up once for the locale.
class EngineReader {
public:
  EngineReader() {
    pass_.run.locale_known = true;
    pass_.run.single_byte_locale = false;
  }
  CharacterReading read(const unsigned char *bytes, size_t count) {
    pass_.arg = reinterpret_cast<const char *>(bytes);
    pass_.arg_size = count;
    pass_.run.i = 0;
    return quoting_engine::read_multibyte_character(pass_);
  }
  bool has_kept_answers() const { return pass_.run.reader_ready && pass_.run.kept != nullptr; }

private:
  QuotePass pass_{{}, {}, nullptr, 0, {}, nullptr};
};

std::string hex(const unsigned char *bytes, size_t count) {
  std::ostringstream out;
  out << std::hex;
  for (size_t k = 0; k < count; ++k)
    out << (k ? " " : "") << static_cast<unsigned>(bytes[k]);
  return out.str();
}

struct Comparison {
  unsigned compared = 0, differing = 0;
  std::string first;

  void check(EngineReader &reader, const unsigned char *bytes, size_t count) {
    ++compared;
    CharacterReading engine = reader.read(bytes, count);
    CharacterReading library = library_reading(bytes, count);
    if (engine.length == library.length && engine.printable == library.printable &&
        engine.decoded == library.decoded)
      return;
    if (differing++ == 0) {
      std::ostringstream out;
      out << hex(bytes, count) << ": engine " << engine.length << "/" << engine.printable << "/"
          << engine.decoded << ", library " << library.length << "/" << library.printable << "/"
          << library.decoded;
      first = out.str();
    }
  }
};

// Bytes after a pair that may complete a longer form or end it: NUL, ASCII
// of no rule and of one, the digits that GB18030's four-byte forms take in
// their second and fourth place, and bytes from 80 up at the edges.
const unsigned char after_pair[] = {0x00, '0', '9', 'a', '\\', 0x80, 0x81, 0xA1, 0xFE, 0xFF};

Comparison compare_every_short_string(EngineReader &reader) {
  Comparison found;
  unsigned char bytes[4];
  for (unsigned lead = 0; lead < 256; ++lead) {
    bytes[0] = static_cast<unsigned char>(lead);
    found.check(reader, bytes, 1);
    for (unsigned second = 0; second < 256; ++second) {
      bytes[1] = static_cast<unsigned char>(second);
      found.check(reader, bytes, 2);
      for (unsigned char third : after_pair) {
        bytes[2] = third;
        found.check(reader, bytes, 3);
        bytes[3] = third == '0' ? 0x81 : '0';
        found.check(reader, bytes, 4);
      }
    }
  }
  return found;
}

class KeptDecodingTest : public testing::TestWithParam<const char *> {
protected:
  void TearDown() override { setlocale(LC_ALL, "C"); }
};

TEST_P(KeptDecodingTest, ReadsEveryShortStringAsTheLibrary) {
  ASSERT_NE(setlocale(LC_ALL, GetParam()), nullptr) << "locale " << GetParam() << " is missing";
  EngineReader reader;
  Comparison found = compare_every_short_string(reader);
  ASSERT_TRUE(reader.has_kept_answers()) << GetParam();
  EXPECT_EQ(found.differing, 0u) << found.first;
}

// Shift_JIS and Big5 have forms of one and two bytes, EUC-JP of three too,
// GB18030 of four.
INSTANTIATE_TEST_SUITE_P(Locales, KeptDecodingTest,
                         testing::Values("ja_JP.SJIS", "zh_CN.GB18030", "ja_JP.EUC-JP"),
                         locale_parameter_name);

TEST(KeptDecoding, ReadsEveryGb18030FourByteFormAsTheLibrary) {
  ASSERT_NE(setlocale(LC_ALL, "zh_CN.GB18030"), nullptr);
  EngineReader reader;
  Comparison found;
  unsigned char bytes[5] = {0, 0, 0, 0, 'a'};
  for (unsigned first = 0x81; first <= 0xFE; ++first)
    for (unsigned second = '0'; second <= '9'; ++second)
      for (unsigned third = 0x81; third <= 0xFE; ++third)
        for (unsigned fourth = '0'; fourth <= '9'; ++fourth) {
          bytes[0] = static_cast<unsigned char>(first);
          bytes[1] = static_cast<unsigned char>(second);
          bytes[2] = static_cast<unsigned char>(third);
          bytes[3] = static_cast<unsigned char>(fourth);
          found.check(reader, bytes, 5);
        }
  setlocale(LC_ALL, "C");
  ASSERT_TRUE(reader.has_kept_answers());
  EXPECT_EQ(found.compared, 126u * 10 * 126 * 10);
  EXPECT_EQ(found.differing, 0u) << found.first;
}

// A locale that the tests above leave alone, so that the threads find its
// rows themselves, together.
constexpr const char *threads_locale = "zh_TW.BIG5";

struct ThreadWork {
  Comparison found;
  bool had_answers = false;
};

void *compare_in_the_locale(void *argument) {
  ThreadWork &work = *static_cast<ThreadWork *>(argument);
  // A thread that finds the other claiming the locale's set goes without it
  // for the moment; the comparison starts once the set is there.
  for (int tries = 0; tries < 1000000 && printable_set_of_current_locale() == nullptr; ++tries)
    sched_yield();
  EngineReader reader;
  work.found = compare_every_short_string(reader);
  work.had_answers = reader.has_kept_answers();
  return nullptr;
}

// In the global locale: the decoder's byte-wise fallback asks for its name.
TEST(KeptDecoding, ThreadsFillAndReadOneLocaleTogether) {
  ASSERT_NE(setlocale(LC_ALL, threads_locale), nullptr) << threads_locale;
  ThreadWork work[2];
  pthread_t threads[2];
  for (int k = 0; k < 2; ++k)
    ASSERT_EQ(pthread_create(&threads[k], nullptr, compare_in_the_locale, &work[k]), 0);
  for (pthread_t thread : threads)
    pthread_join(thread, nullptr);
  setlocale(LC_ALL, "C");
  for (const ThreadWork &done : work) {
    EXPECT_TRUE(done.had_answers);
    EXPECT_EQ(done.found.differing, 0u) << done.found.first;
  }
}

} // namespace
