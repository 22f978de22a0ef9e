// Helpers of the quoting tests: a locale switch that undoes itself, a
// description of byte strings for failure messages, and rendering through
// render_quoted the way the front ends do (measure, then fill), held against
// the plain reference of the rules on every call.
#ifndef VELL_TESTS_QUOTING_HELPERS_H
#define VELL_TESTS_QUOTING_HELPERS_H

#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "quoting.h"
#include "reference_quoting.h"
#include "seeded_random.h"

// Sets LC_ALL for the scope and returns to "C" afterwards.
class ScopedLocale {
public:
  explicit ScopedLocale(const char *name) : ok_(setlocale(LC_ALL, name) != nullptr) {}
  ~ScopedLocale() { setlocale(LC_ALL, "C"); }
  ScopedLocale(const ScopedLocale &) = delete;
  ScopedLocale &operator=(const ScopedLocale &) = delete;
  bool ok() const { return ok_; }

private:
  bool ok_;
};

// A locale's name as the name of a test's parameter: each byte that is no
// letter or digit as an underscore.
inline std::string locale_parameter_name(const testing::TestParamInfo<const char *> &info) {
  std::string name = info.param;
  for (char &c : name)
    if (!isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name;
}

// The bytes as a C string literal, every byte outside printable ASCII as \xHH.
inline std::string c_literal(const std::string &bytes) {
  std::string text = "\"";
  for (unsigned char byte : bytes) {
    if (byte == '\\' || byte == '"') {
      text += '\\';
      text += static_cast<char>(byte);
    } else if (byte >= 0x20 && byte < 0x7f) {
      text += static_cast<char>(byte);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", byte);
      text += hex;
    }
  }
  return text + "\"";
}

// The place where two results part, and a few bytes of each from there.
inline std::string where_they_differ(const std::string &got, const std::string &expected) {
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at])
    ++at;
  size_t from = at < 16 ? 0 : at - 16;
  return "from byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " against " +
         std::to_string(expected.size()) + ": " + c_literal(got.substr(from, 48)) + " against " +
         c_literal(expected.substr(from, 48));
}

struct RenderRequest {
  QuoteStyle style = STYLE_LITERAL;
  int flags = 0;
  const uint32_t *extra_quoted = nullptr;
  const char *open_quote = nullptr;
  const char *close_quote = nullptr;
};

// Measures with a null buffer, fills a buffer of the length plus one, and
// checks that the two calls agree, that the NUL follows the result and that
// the reference gives the same bytes.
inline std::string render(const char *arg, size_t arg_size, const RenderRequest &request) {
  size_t measured = render_quoted(nullptr, 0, arg, arg_size, request.style, request.flags,
                                  request.extra_quoted, request.open_quote, request.close_quote);
  std::string out(measured + 1, '\xA5');
  size_t filled = render_quoted(out.data(), out.size(), arg, arg_size, request.style, request.flags,
                                request.extra_quoted, request.open_quote, request.close_quote);
  EXPECT_EQ(filled, measured);
  EXPECT_EQ(out[measured], '\0');
  out.resize(measured);
  std::string expected =
      reference_quoted(arg, arg_size, request.style, request.flags, request.extra_quoted,
                       request.open_quote, request.close_quote);
  if (out != expected)
    ADD_FAILURE() << "render_quoted and the reference differ: " << where_they_differ(out, expected);
  return out;
}

inline std::string render_arg(const std::string &arg, bool explicit_size,
                              const RenderRequest &request) {
  return render(arg.c_str(), explicit_size ? arg.size() : SIZE_MAX, request);
}

// extra_quoted holding the given bytes.
struct ByteSetWords {
  uint32_t words[8] = {};
  explicit ByteSetWords(const std::string &bytes) {
    for (unsigned char byte : bytes)
      words[byte / 32] |= uint32_t{1} << (byte % 32);
  }
};

// A long argument of about length bytes of UTF-8 text from seed: words of
// printable characters of two to four bytes among ASCII ones, the curved
// quotation marks (the end quote of the locale styles among them), and now
// and then a character that is not printable, a byte that starts nothing, a
// quote or a backslash; cut short in the middle of a character when
// cut_short.
inline std::string long_utf8_argument(uint32_t seed, size_t length, bool cut_short) {
  SeededRandom next(seed * 2246822519u + 7);
  static const char *const words[] = {"gr\xC3\xB6\xC3\x9F"
                                      "e ",
                                      "caf\xC3\xA9 ",
                                      "\xE6\x96\x87\xE5\xAD\x97",
                                      "\xF0\x9F\x98\x80 ",
                                      "\xD0\xBF\xD1\x80\xD0\xB8 ",
                                      "\xE2\x80\x98x\xE2\x80\x99 ",
                                      "\xE2\x80\x9Cq\xE2\x80\x9D",
                                      "file ",
                                      "it's ",
                                      "a\\b ",
                                      "\xC2\x85",
                                      "\xFF",
                                      "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB",
                                      "x\ty ",
                                      "\xED\xA0\x80"};
  std::string arg;
  while (arg.size() < length)
    arg += words[next(sizeof words / sizeof words[0])];
  if (cut_short)
    arg += "\xE6\x96";
  return arg;
}

// A long argument of about length bytes from seed of binary data in which
// characters of a UTF-8 locale stand: random bytes among characters of two
// to six bytes, printable or not, overlong, surrogates, a character cut off
// by a byte that does not continue it, single quotes and controls; cut short
// in the middle of a character at the end. Its long stretches without a NUL
// reach the engine's table of fixed outputs.
inline std::string long_binary_utf8_argument(uint32_t seed, size_t length) {
  SeededRandom next(seed * 40503u + 17);
  static const char *const pieces[] = {"\xC3\xA9",
                                       "\xC2\x85",
                                       "\xE6\x96\x87",
                                       "\xEF\xBB\xBF",
                                       "\xF0\x9F\x98\x80",
                                       "\xF3\xA0\x80\x81",
                                       "\xF4\x90\x80\x80",
                                       "\xF8\x88\x80\x80\x80",
                                       "\xC0\xAF",
                                       "\xED\xA0\x80",
                                       "\xE2\x80\x99",
                                       "\xE2\x80",
                                       "'",
                                       "\x01\x1B",
                                       "\xC3",
                                       "a b"};
  std::string arg;
  while (arg.size() < length) {
    if (next(3) == 0) {
      arg += pieces[next(sizeof pieces / sizeof pieces[0])];
      continue;
    }
    char byte = static_cast<char>(next(256));
    arg += byte == '\0' ? '\x02' : byte;
  }
  return arg + "\xF0\x9F\x98";
}

// A long argument of about length bytes of double-byte text from seed: pairs
// of a lead from 81 up and a trailing byte of any value from 30 up (the ASCII
// specials among them), pairs of bytes from A1 up as EUC has them, GB18030's
// forms of four bytes, long stretches of characters that are printable in
// most of those locales, ASCII words, quotes and backslashes; cut short after
// a lead at the end. In each double-byte locale most pairs are printable
// characters, some are not, and some are no characters at all.
inline std::string long_double_byte_argument(uint32_t seed, size_t length) {
  SeededRandom next(seed * 3266489917u + 3);
  static const char *const words[] = {"file ", "it's ", "a\\b ", "\"q\" ", "x ", "$y "};
  std::string arg;
  while (arg.size() < length) {
    switch (next(6)) {
    case 0:
      arg += words[next(sizeof words / sizeof words[0])];
      break;
    case 5: // a long stretch of kanji and hanzi, as the thirty-two-byte steps take
      for (uint32_t n = 10 + next(80); n > 0; --n) {
        bool euc_like = next(2) == 0;
        arg += static_cast<char>(euc_like ? 0xB0 + next(0x40) : 0x88 + next(0x18));
        arg += static_cast<char>(euc_like ? 0xA1 + next(0x5E) : 0x40 + next(0x3F));
        if (next(16) == 0)
          arg += ' ';
      }
      break;
    case 1:
      arg += static_cast<char>(0xA1 + next(94));
      arg += static_cast<char>(0xA1 + next(94));
      break;
    case 2:
      if (next(4) == 0) {
        arg += static_cast<char>(0x81 + next(126));
        arg += static_cast<char>('0' + next(10));
        arg += static_cast<char>(0x81 + next(126));
        arg += static_cast<char>('0' + next(10));
        break;
      }
      [[fallthrough]];
    default:
      arg += static_cast<char>(0x81 + next(126));
      arg += static_cast<char>(0x30 + next(0xCF));
      break;
    }
  }
  return arg + "\x82";
}

// A long argument of about length bytes from seed, in pieces of the kinds
// that the engine's fast paths take in runs and the rules one by one: binary
// runs, prose, controls, quotes and backslashes, and (with allow_nul) NULs.
inline std::string long_mixed_argument(uint32_t seed, size_t length, bool allow_nul) {
  SeededRandom next(seed * 2654435761u + 1);
  static const char *const words[] = {"the ",  "quoted ",   "file ",  "name, ", "it's ",
                                      "a ",    "\"text\" ", "x=1; ",  "$HOME ", "`id` ",
                                      "?\?( ", "C:\\dir ",  "{a,b} ", "#1 ",    "~/x "};
  std::string arg;
  while (arg.size() < length) {
    switch (next(6)) {
    case 0: // a binary run
      for (uint32_t n = 16 + next(1500); n > 0; --n) {
        char byte = static_cast<char>(next(256));
        arg += byte == '\0' && !allow_nul ? '\x01' : byte;
      }
      break;
    case 1: // controls
      for (uint32_t n = 1 + next(12); n > 0; --n)
        arg += "\t\n\r\x01\x07\x1b\x7f"[next(7)];
      break;
    case 2: // quotes and backslashes
      for (uint32_t n = 1 + next(6); n > 0; --n)
        arg += "'\"\\`$"[next(5)];
      break;
    case 3: // bytes above 7F alone, as in text of another encoding
      for (uint32_t n = 1 + next(20); n > 0; --n)
        arg += static_cast<char>(0x80 + next(128));
      break;
    default: // prose
      for (uint32_t n = 1 + next(200); n > 0; --n)
        arg += words[next(sizeof words / sizeof words[0])];
      break;
    }
    if (allow_nul && next(8) == 0)
      arg += '\0';
  }
  return arg;
}

#endif
