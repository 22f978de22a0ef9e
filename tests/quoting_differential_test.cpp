// Long arguments made of every pair of pieces (a byte of every class, and
// characters of the locale whose later bytes are of every class), with every
// closing text and mark of every style planted in them, before and past the
// point from which a pass looks its bytes up in a table: render_quoted, with
// the vector steps of each width and without, against the engine with its
// rules alone and against the plain reference, in every style with the flag
// sets and extra sets, in every test locale.
#include "quoting.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quoting/rules.h"
#include "quoting_helpers.h"
#include "quoting_internal.h"
#include "reference_quoting.h"
#include "seeded_random.h"
#include "utf8runs_internal.h"

namespace {

using quoting_engine::byte_classes;

// The first byte of every class of the engine's table and the reference's
// together.
std::vector<std::string> one_byte_of_every_class() {
  std::vector<std::string> bytes;
  bool pair_seen[256][256] = {};
  for (unsigned byte = 0; byte < 256; ++byte) {
    bool &seen =
        pair_seen[byte_classes.of[byte]][reference_byte_class(static_cast<unsigned char>(byte))];
    if (!seen)
      bytes.push_back(std::string(1, static_cast<char>(byte)));
    seen = true;
  }
  return bytes;
}

size_t decoded_length(const std::string &bytes) {
  mbstate_t state = {};
  return mbrtowc(nullptr, bytes.data(), bytes.size(), &state);
}

// Characters of two bytes of the current locale whose second byte is the
// first of each class, with the first lead that makes one (so every class
// that the locale's trailing bytes reach); and a few of UTF-8. The test
// takes their leads alone too.
std::vector<std::string> characters_of_the_locale() {
  std::vector<std::string> characters;
  if (MB_CUR_MAX == 1)
    return characters;
  for (const std::string &trailing : one_byte_of_every_class())
    for (unsigned lead = 0x81; lead < 0x100; ++lead) {
      std::string character = std::string(1, static_cast<char>(lead)) + trailing;
      if (decoded_length(character) == 2) {
        characters.push_back(character);
        break;
      }
    }
  for (const char *utf8 : {"\xC3\xA9", "\xE2\x80\x99", "\xC2\x85", "\xF0\x9F\x98\x80"})
    if (decoded_length(utf8) == strlen(utf8))
      characters.push_back(utf8);
  return characters;
}

struct StyleEntry {
  QuoteStyle style;
  const char *open_quote;
  const char *close_quote;
};

const StyleEntry styles[] = {
    {STYLE_LITERAL, nullptr, nullptr},
    {STYLE_SHELL, nullptr, nullptr},
    {STYLE_SHELL_ALWAYS, nullptr, nullptr},
    {STYLE_SHELL_ESCAPE, nullptr, nullptr},
    {STYLE_SHELL_ESCAPE_ALWAYS, nullptr, nullptr},
    {STYLE_C, nullptr, nullptr},
    {STYLE_C_MAYBE, nullptr, nullptr},
    {STYLE_ESCAPE, nullptr, nullptr},
    {STYLE_LOCALE, nullptr, nullptr},
    {STYLE_CLOCALE, nullptr, nullptr},
    // Closing texts of two equal and of two different bytes, of a plain
    // byte, of a lead of double-byte text, of a UTF-8 character and a
    // letter, none at all.
    {STYLE_CUSTOM, "<<", ">>"},
    {STYLE_CUSTOM, "[<", "]>"},
    {STYLE_CUSTOM, "[", "]"},
    {STYLE_CUSTOM, "\xA1\xAE", "\xA1\xAF"},
    {STYLE_CUSTOM, "\xE2\x80\x98", "\xE2\x80\x99x"},
    {STYLE_CUSTOM, "(", ""},
};

// Every closing text and mark above, and the bytes that rules read after.
const char *const marks[] = {"'",
                             "\"",
                             ">>",
                             ">>>",
                             "]>",
                             "]",
                             "\xE2\x80\x99",
                             "\xE2\x80\x99x",
                             "\xA1\xAF",
                             "?\?(",
                             "?",
                             "\\",
                             "\x00"
                             "1",
                             "#",
                             "{",
                             "}"};

const int flag_sets[] = {0, QUOTE_ELIDE_NUL, QUOTE_ELIDE_OUTER, QUOTE_SPLIT_TRIGRAPHS,
                         QUOTE_ELIDE_NUL | QUOTE_ELIDE_OUTER | QUOTE_SPLIT_TRIGRAPHS};

// Stretches of the two pieces, long enough for the table of a pass (it is
// made once a kilobyte is left or seen), with every mark planted among them
// twice: in the first stretch, and past the first kilobyte; and one mark
// last, where a closing text ends with the argument.
std::string long_argument(const std::string &a, const std::string &b, SeededRandom &random) {
  // The NUL mark has the byte after it.
  auto text_of = [](const char *mark) {
    return mark[0] == '\0' ? std::string(mark, 2) : std::string(mark);
  };
  std::string arg;
  auto stretch = [&](size_t length) {
    for (size_t end = arg.size() + length; arg.size() < end;)
      arg += random.below(2) ? a : b;
  };
  auto plant_marks = [&] {
    for (const char *mark : marks) {
      arg += text_of(mark);
      stretch(1 + random.below(6));
    }
  };
  stretch(64);
  plant_marks();
  stretch(1100);
  plant_marks();
  stretch(200);
  arg += text_of(marks[random.below(sizeof marks / sizeof marks[0])]);
  return arg;
}

struct Differences {
  unsigned count = 0;
  void report(const std::string &what) {
    if (count++ < 5)
      ADD_FAILURE() << what;
  }
};

std::string rendered(size_t (*render_function)(char *, size_t, const char *, size_t, QuoteStyle,
                                               int, const uint32_t *, const char *, const char *),
                     const std::string &arg, size_t arg_size, const StyleEntry &style, int flags,
                     const uint32_t *extra, size_t length) {
  std::string out(length + 1, '\xA5');
  size_t result = render_function(out.data(), out.size(), arg.data(), arg_size, style.style, flags,
                                  extra, style.open_quote, style.close_quote);
  if (result != length || out[length] != '\0')
    return "(a result of " + std::to_string(result) + " bytes)";
  out.resize(length);
  return out;
}

// The first half of the result, into a buffer of that size that ends at a
// byte which must stay as it is.
bool stores_its_start(const std::string &arg, size_t arg_size, const StyleEntry &style, int flags,
                      const uint32_t *extra, const std::string &expected) {
  size_t size = expected.size() / 2;
  std::string out(size + 1, '\xA5');
  size_t result = render_quoted(out.data(), size, arg.data(), arg_size, style.style, flags, extra,
                                style.open_quote, style.close_quote);
  return result == expected.size() && out.compare(0, size, expected, 0, size) == 0 &&
         out[size] == '\xA5';
}

class LongArguments : public testing::TestWithParam<const char *> {};

TEST_P(LongArguments, EveryFastPathMatchesTheRulesAndTheReference) {
  ScopedLocale locale(GetParam());
  ASSERT_TRUE(locale.ok()) << "locale " << GetParam() << " is missing";
  std::vector<std::string> pieces = one_byte_of_every_class();
  for (const std::string &character : characters_of_the_locale()) {
    pieces.push_back(character);
    // A lead alone, which takes the byte after it, a mark's among them.
    if (std::find(pieces.begin(), pieces.end(), character.substr(0, 1)) == pieces.end())
      pieces.push_back(character.substr(0, 1));
  }
  const ByteSetWords extra(":a\\>\x81]");
  const VectorStepsAllowed widths[] = {VectorStepsAllowed::all, VectorStepsAllowed::sixteen_bytes,
                                       VectorStepsAllowed::none};
  SeededRandom random(0x5eed2201);
  Differences differences;
  // Counted apart, so that a change of a rule that the reference has not
  // followed yet still shows whether the fast paths did.
  Differences against_rules;
  unsigned long calls = 0;
  for (const std::string &a : pieces)
    for (const std::string &b : pieces) {
      const std::string arg = long_argument(a, b, random);
      // A NUL in the pieces ends an unmeasured argument early: counted then.
      const bool counted = arg.find('\0') != std::string::npos || random.below(2) == 0;
      const size_t arg_size = counted ? arg.size() : SIZE_MAX;
      for (const StyleEntry &style : styles)
        for (int flags : flag_sets)
          for (const uint32_t *set : {static_cast<const uint32_t *>(nullptr), extra.words}) {
            if (set != nullptr && flags == QUOTE_SPLIT_TRIGRAPHS)
              continue;
            std::string expected = reference_quoted(arg.data(), arg_size, style.style, flags, set,
                                                    style.open_quote, style.close_quote);
            std::string by_rules =
                rendered(render_quoted_by_rules, arg, arg_size, style, flags, set, expected.size());
            calls += 2;
            std::string what = std::string(GetParam()) + ", style " + std::to_string(style.style) +
                               " " + (style.close_quote ? c_literal(style.close_quote) : "") +
                               ", flags " + std::to_string(flags) + (set ? ", extra set" : "") +
                               ", pieces " + c_literal(a) + " " + c_literal(b) +
                               (counted ? "" : " unmeasured");
            if (by_rules != expected)
              differences.report(what + ": the rules against the reference, " +
                                 where_they_differ(by_rules, expected));
            for (VectorStepsAllowed width : widths) {
              allow_vector_steps(width);
              std::string fast =
                  rendered(render_quoted, arg, arg_size, style, flags, set, expected.size());
              ++calls;
              if (fast != by_rules)
                against_rules.report(what + ", steps " + std::to_string(static_cast<int>(width)) +
                                     ": render_quoted against the rules alone, " +
                                     where_they_differ(fast, by_rules));
              else if (fast != expected)
                differences.report(what + ", steps " + std::to_string(static_cast<int>(width)) +
                                   ": render_quoted against the reference, " +
                                   where_they_differ(fast, expected));
              ++calls;
              if (!stores_its_start(arg, arg_size, style, flags, set, expected))
                differences.report(what + ", steps " + std::to_string(static_cast<int>(width)) +
                                   ": render_quoted into half the room");
            }
            allow_vector_steps(VectorStepsAllowed::all);
          }
    }
  EXPECT_EQ(differences.count, 0u) << "of " << calls << " calls";
  EXPECT_EQ(against_rules.count, 0u)
      << "render_quoted against the rules alone, of " << calls << " calls";
  RecordProperty("calls", std::to_string(calls));
}

// Every pair of byte values between two letters, alone (for the passes that
// leave their quotes out, which any other byte might make start over) and,
// for each first byte, its pairs with every second byte after a kilobyte of
// binary data (for the table of a long pass). Whatever a rule reads of the
// byte after its own, the fast paths must read it too: render_quoted
// against the engine with its rules alone.
TEST_P(LongArguments, EveryBytePairFaresAsItsRulesSay) {
  ScopedLocale locale(GetParam());
  ASSERT_TRUE(locale.ok()) << "locale " << GetParam() << " is missing";
  SeededRandom random(0x5eed2202);
  std::string binary;
  while (binary.size() < 1100)
    binary += static_cast<char>(1 + random.below(255));
  Differences differences;
  auto compare = [&](const std::string &arg, const char *what) {
    for (const StyleEntry &style : styles)
      for (int flags : {0, int{QUOTE_ELIDE_OUTER}, int{QUOTE_SPLIT_TRIGRAPHS}}) {
        size_t length = render_quoted_by_rules(nullptr, 0, arg.data(), arg.size(), style.style,
                                               flags, nullptr, style.open_quote, style.close_quote);
        std::string by_rules =
            rendered(render_quoted_by_rules, arg, arg.size(), style, flags, nullptr, length);
        std::string fast = rendered(render_quoted, arg, arg.size(), style, flags, nullptr, length);
        if (fast != by_rules)
          differences.report(std::string(GetParam()) + ", style " + std::to_string(style.style) +
                             ", flags " + std::to_string(flags) + ", " + what + " " +
                             c_literal(arg.substr(0, 8)) + ": " +
                             where_they_differ(fast, by_rules));
      }
  };
  for (unsigned first = 0; first < 256; ++first) {
    std::string pairs;
    for (unsigned second = 0; second < 256; ++second) {
      const std::string pair = {'x', static_cast<char>(first), static_cast<char>(second), 'y'};
      compare(pair, "the pair");
      pairs += pair;
    }
    compare(binary + pairs, "after binary data, the pairs of the first byte of");
  }
  EXPECT_EQ(differences.count, 0u);
}

INSTANTIATE_TEST_SUITE_P(Locales, LongArguments,
                         testing::Values("C", "C.UTF-8", "en_US.UTF-8", "fr_FR.ISO-8859-1",
                                         "zh_CN.GB18030", "ja_JP.SJIS", "ja_JP.EUC-JP",
                                         "zh_TW.BIG5", "ko_KR.JOHAB", "vi_VN.TCVN"),
                         locale_parameter_name);

} // namespace
