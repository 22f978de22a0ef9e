// Every argument of up to three bytes over an alphabet that holds a byte of
// every kind the quoting rules tell apart, in every style, with each flag
// and a few combinations, in every test locale, NUL-terminated and counted:
// render_quoted against the plain reference of the rules, at the buffer
// sizes where the buffer contract can go wrong (none, short, exact, one
// more; a NUL-terminated argument at the first and the last). Each
// argument ends where an unreadable page begins, so a read past it faults;
// each buffer ends at one too, so a store past it faults.
#include "quoting.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_memory.h"
#include "quoting/rules.h"
#include "quoting_helpers.h"
#include "reference_quoting.h"

namespace {

struct StyleEntry {
  const char *name;
  QuoteStyle style;
  const char *open_quote;
  const char *close_quote;
};

// gtest names the parameter in the test's listing: the style's name, not its bytes.
void PrintTo(const StyleEntry &entry, std::ostream *out) { *out << entry.name; }

const StyleEntry style_entries[] = {
    {"literal", STYLE_LITERAL, nullptr, nullptr},
    {"shell", STYLE_SHELL, nullptr, nullptr},
    {"shell_always", STYLE_SHELL_ALWAYS, nullptr, nullptr},
    {"shell_escape", STYLE_SHELL_ESCAPE, nullptr, nullptr},
    {"shell_escape_always", STYLE_SHELL_ESCAPE_ALWAYS, nullptr, nullptr},
    {"c", STYLE_C, nullptr, nullptr},
    {"c_maybe", STYLE_C_MAYBE, nullptr, nullptr},
    {"escape", STYLE_ESCAPE, nullptr, nullptr},
    {"locale", STYLE_LOCALE, nullptr, nullptr},
    {"clocale", STYLE_CLOCALE, nullptr, nullptr},
    // A closing text of two bytes; the UTF-8 marks; one byte that leads
    // GB18030 characters, without an opening text; none at all.
    {"custom_angles", STYLE_CUSTOM, "<<", ">>"},
    {"custom_utf8_marks", STYLE_CUSTOM, "\xE2\x80\x98", "\xE2\x80\x99"},
    {"custom_lead_byte", STYLE_CUSTOM, "", "\xA1"},
    {"custom_open_only", STYLE_CUSTOM, "(", ""},
};

const char *const locales[] = {
    "C",          "C.UTF-8",      "en_US.UTF-8", "de_DE.UTF-8", "fr_FR.ISO-8859-1", "zh_CN.GB18030",
    "ja_JP.SJIS", "ja_JP.EUC-JP", "zh_TW.BIG5",  "ko_KR.JOHAB", "vi_VN.TCVN"};

struct FlagEntry {
  const char *name;
  int flags;
  bool with_extra;
};

// Each flag alone, the extra set alone and with the outer quotes elided, and
// everything at once with a bit that means nothing.
const FlagEntry flag_entries[] = {
    {"none", 0, false},
    {"elide_nul", QUOTE_ELIDE_NUL, false},
    {"elide_outer", QUOTE_ELIDE_OUTER, false},
    {"split_trigraphs", QUOTE_SPLIT_TRIGRAPHS, false},
    {"extra", 0, true},
    {"elide_outer+extra", QUOTE_ELIDE_OUTER, true},
    {"all+0x100", QUOTE_ELIDE_NUL | QUOTE_ELIDE_OUTER | QUOTE_SPLIT_TRIGRAPHS | 0x100, true},
};

// Bytes whose escape or quoting the set changes, each of a class whose
// first byte stays outside it where the class has more than one ('a' beside
// '%', '>' beside '!', E2 beside 80), and the backslash, which a quoted shell
// style stores as it is whatever the set. The alphabet takes them in.
const ByteSetWords extra_set(std::string("a0'>?@\\\x81\xE2"));

size_t decoded_length(const std::string &bytes) {
  mbstate_t state = {};
  return mbrtowc(nullptr, bytes.data(), bytes.size(), &state);
}

bool decodes_whole(const std::string &bytes) { return decoded_length(bytes) == bytes.size(); }

// The shortest character of up to three bytes that `lead` starts in the
// current locale, or the lead alone when it starts none.
std::string first_character_from(unsigned char lead) {
  std::string character(1, static_cast<char>(lead));
  for (unsigned second = 0; second < 256; ++second)
    if (decodes_whole(character + static_cast<char>(second)))
      return character + static_cast<char>(second);
  for (unsigned second = 0; second < 256; ++second)
    for (unsigned third = 0; third < 256; ++third)
      if (decodes_whole(character + static_cast<char>(second) + static_cast<char>(third)))
        return character + static_cast<char>(second) + static_cast<char>(third);
  return character;
}

// How the current locale reads the bytes of a character that `lead` starts:
// what the lead alone gives, the length of its first character and whether
// that one is printable. Leads alike in this are alike to the rules.
std::tuple<size_t, size_t, bool> decoding_of(unsigned char lead) {
  const std::string character = first_character_from(lead);
  wchar_t decoded = 0;
  mbstate_t state = {};
  const bool printable =
      mbrtowc(&decoded, character.data(), character.size(), &state) == character.size() &&
      iswprint(static_cast<wint_t>(decoded));
  return {decoded_length(std::string(1, static_cast<char>(lead))), character.size(), printable};
}

// The alphabet of the current locale, from the class table and the
// locale's charset: the first byte of every class (of every class of the
// engine's table and the reference's together); the bytes of every
// quote that a style here writes or compares (so that a closing text can
// be met inside the argument) and of the extra set (so that its members
// meet bytes of their classes outside it); in a multibyte locale, for each
// way the locale reads a byte from 80 up, the bytes of the first character
// that such a lead starts, and the first lead that makes a character of two
// bytes with each byte above as its trailing byte. With these the two- and
// three-byte arguments hold printable and unprintable characters, invalid
// and cut-short sequences, the closing marks, and characters whose trailing
// byte is of every class that the locale's trailing bytes reach.
std::vector<unsigned char> alphabet_of_the_locale() {
  std::vector<unsigned char> alphabet;
  auto add = [&alphabet](unsigned char byte) {
    if (std::find(alphabet.begin(), alphabet.end(), byte) == alphabet.end())
      alphabet.push_back(byte);
  };
  auto add_all = [&add](const std::string &bytes) {
    for (char byte : bytes)
      add(static_cast<unsigned char>(byte));
  };
  bool pair_seen[256][256] = {};
  for (unsigned byte = 0; byte < 256; ++byte) {
    bool &seen = pair_seen[quoting_engine::byte_classes.of[byte]]
                          [reference_byte_class(static_cast<unsigned char>(byte))];
    if (!seen)
      add(static_cast<unsigned char>(byte));
    seen = true;
  }
  for (const StyleEntry &entry : style_entries) {
    add_all(entry.open_quote ? entry.open_quote : locale_quote_mark("`", entry.style));
    add_all(entry.close_quote ? entry.close_quote : locale_quote_mark("'", entry.style));
  }
  for (unsigned byte = 0; byte < 256; ++byte)
    if ((extra_set.words[byte / 32] >> (byte % 32)) & 1)
      add(static_cast<unsigned char>(byte));
  if (MB_CUR_MAX > 1) {
    std::vector<std::tuple<size_t, size_t, bool>> decodings;
    for (unsigned lead = 0x80; lead < 0x100; ++lead) {
      auto decoding = decoding_of(static_cast<unsigned char>(lead));
      if (std::find(decodings.begin(), decodings.end(), decoding) != decodings.end())
        continue;
      decodings.push_back(decoding);
      add_all(first_character_from(static_cast<unsigned char>(lead)));
    }
    const std::vector<unsigned char> trailing = alphabet;
    for (unsigned char byte : trailing)
      for (unsigned lead = 0x81; lead < 0x100; ++lead)
        if (decoded_length(std::string{static_cast<char>(lead), static_cast<char>(byte)}) == 2) {
          add(static_cast<unsigned char>(lead));
          break;
        }
  }
  return alphabet;
}

// More than any result here needs.
constexpr size_t output_room = 96;
constexpr char pattern = '\xA5';
constexpr unsigned max_reported = 5;

struct Failures {
  unsigned count = 0;
  void report(const std::string &what) {
    if (count++ < max_reported)
      ADD_FAILURE() << what;
  }
};

const std::string pattern_bytes(output_room, pattern);

bool untouched(const char *bytes, size_t count) {
  return memcmp(bytes, pattern_bytes.data(), count) == 0;
}

struct Case {
  const char *locale;
  const StyleEntry &style;
  const FlagEntry &flags;
  const std::string &arg;
  bool counted;

  const uint32_t *extra() const { return flags.with_extra ? extra_set.words : nullptr; }
  std::string name() const {
    return std::string(locale) + ", style " + style.name + ", flags " + flags.name + ", " +
           c_literal(arg) + (counted ? " counted" : " NUL-terminated");
  }
};

// The reference's whole result, into a buffer that is large enough for
// every argument here.
std::string reference_result(const Case &c) {
  char out[256];
  size_t length = reference_render_quoted(
      out, sizeof out, c.arg.c_str(), c.counted ? c.arg.size() : SIZE_MAX, c.style.style,
      c.flags.flags, c.extra(), c.style.open_quote, c.style.close_quote);
  if (length >= sizeof out)
    return reference_quoted(c.arg.c_str(), c.counted ? c.arg.size() : SIZE_MAX, c.style.style,
                            c.flags.flags, c.extra(), c.style.open_quote, c.style.close_quote);
  return std::string(out, length);
}

// The engine on the argument at arg, at each buffer size, into a buffer
// that ends at a guard page: the length, the stored start, the NUL only
// when the result is shorter, and nothing else touched.
void compare_with_engine(const Case &c, const char *arg, const std::string &expected,
                         GuardedMemory &output, Failures &failures) {
  size_t arg_size = c.counted ? c.arg.size() : SIZE_MAX;
  size_t length = expected.size();
  if (length >= output_room) {
    failures.report(c.name() + ": a result of " + std::to_string(length) +
                    " bytes, more than the test's buffer holds");
    return;
  }
  // The stores do not depend on how the argument ends: a NUL-terminated
  // one is measured and filled only.
  const size_t sizes[] = {0, length + 1, length / 2, length};
  size_t size_count = c.counted ? 4 : 2;
  for (size_t k = 0; k < size_count; ++k) {
    size_t size = sizes[k];
    char *area = output.end() - output_room;
    memset(area, pattern, output_room);
    char *buffer = output.end() - size;
    size_t result =
        render_quoted(size == 0 ? nullptr : buffer, size, arg, arg_size, c.style.style,
                      c.flags.flags, c.extra(), c.style.open_quote, c.style.close_quote);
    size_t stored = std::min(size, length);
    bool ok = result == length && memcmp(buffer, expected.data(), stored) == 0 &&
              (length >= size || buffer[length] == '\0');
    ok = ok && untouched(area, static_cast<size_t>(buffer - area)) &&
         (length + 1 >= size || untouched(buffer + length + 1, size - length - 1));
    if (!ok) {
      std::string whole = render_arg(
          c.arg, c.counted,
          {c.style.style, c.flags.flags, c.extra(), c.style.open_quote, c.style.close_quote});
      failures.report(c.name() + ", buffer size " + std::to_string(size) +
                      ": the reference gives " + c_literal(expected) + ", the engine " +
                      c_literal(whole) + " (" + std::to_string(result) + "), storing " +
                      c_literal(std::string(buffer, stored)) +
                      (length < size && buffer[length] != '\0' ? " without its NUL" : ""));
      return;
    }
  }
}

// Every argument of up to three bytes of the alphabet, the empty one first.
std::vector<std::string> short_arguments(const std::vector<unsigned char> &alphabet) {
  std::vector<std::string> made = {""};
  for (unsigned char a : alphabet) {
    made.push_back(std::string{static_cast<char>(a)});
    for (unsigned char b : alphabet) {
      made.push_back(std::string{static_cast<char>(a), static_cast<char>(b)});
      for (unsigned char c : alphabet)
        made.push_back(
            std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
    }
  }
  return made;
}

class ShortArguments : public testing::TestWithParam<std::tuple<const char *, StyleEntry>> {};

TEST_P(ShortArguments, MatchTheReference) {
  const char *locale = std::get<0>(GetParam());
  const StyleEntry &style = std::get<1>(GetParam());
  ScopedLocale scoped(locale);
  ASSERT_TRUE(scoped.ok()) << "locale " << locale << " is missing";
  GuardedMemory input(1);
  GuardedMemory output(output_room);
  ASSERT_TRUE(input.ok() && output.ok());

  Failures failures;
  const std::vector<std::string> args = short_arguments(alphabet_of_the_locale());
  for (const FlagEntry &flags : flag_entries)
    for (const std::string &arg : args)
      for (bool counted : {true, false}) {
        if (!counted && arg.find('\0') != std::string::npos)
          continue;
        Case c = {locale, style, flags, arg, counted};
        const char *placed = counted ? input.place_counted(arg) : input.place_terminated(arg);
        compare_with_engine(c, placed, reference_result(c), output, failures);
      }
  EXPECT_EQ(failures.count, 0u) << "cases that differ from the reference (the first "
                                << max_reported << " are shown above)";
}

// The reference keeps the buffer contract that the table above holds the
// engine to: at every size, shell forms chosen after counting ahead
// included, the start of its whole result, a NUL only after a shorter one,
// and nothing stored past the size.
TEST(Reference, KeepsTheBufferContractAtEverySize) {
  const std::string args[] = {"abc",      "it's", "it's\n", "a\nb'", std::string("x\0001", 3),
                              "\x01'\x02"};
  ScopedLocale scoped("C");
  for (const std::string &arg : args)
    for (const StyleEntry &style : style_entries) {
      std::string whole = reference_quoted(arg.data(), arg.size(), style.style, 0, nullptr,
                                           style.open_quote, style.close_quote);
      for (size_t size = 0; size <= whole.size() + 1; ++size) {
        std::string buffer(whole.size() + 8, pattern);
        size_t length = reference_render_quoted(size == 0 ? nullptr : buffer.data(), size,
                                                arg.data(), arg.size(), style.style, 0, nullptr,
                                                style.open_quote, style.close_quote);
        size_t stored = std::min(size, whole.size());
        std::string expected = whole.substr(0, stored);
        if (whole.size() < size)
          expected += '\0';
        expected.resize(buffer.size(), pattern);
        EXPECT_EQ(length, whole.size()) << c_literal(arg) << " " << style.name << " size " << size;
        EXPECT_EQ(c_literal(buffer), c_literal(expected))
            << c_literal(arg) << " " << style.name << " size " << size;
      }
    }
}

std::string parameter_name(const testing::TestParamInfo<ShortArguments::ParamType> &info) {
  std::string name = std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
  for (char &c : name)
    if (!isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryLocaleAndStyle, ShortArguments,
                         testing::Combine(testing::ValuesIn(locales),
                                          testing::ValuesIn(style_entries)),
                         parameter_name);

} // namespace
