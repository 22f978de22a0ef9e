// Helpers of the quoting tests: a locale switch that undoes itself, a
// description of byte strings for failure messages, and rendering through
// render_quoted the way the front ends do (measure, then fill).
#ifndef VELL_TESTS_QUOTING_HELPERS_H
#define VELL_TESTS_QUOTING_HELPERS_H

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "quoting.h"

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

struct RenderRequest {
  QuoteStyle style = STYLE_LITERAL;
  int flags = 0;
  const uint32_t *extra_quoted = nullptr;
  const char *open_quote = nullptr;
  const char *close_quote = nullptr;
};

// Measures with a null buffer, fills a buffer of the length plus one, and
// checks that the two calls agree and that the NUL follows the result.
inline std::string render(const char *arg, size_t arg_size, const RenderRequest &request) {
  size_t measured = render_quoted(nullptr, 0, arg, arg_size, request.style, request.flags,
                                  request.extra_quoted, request.open_quote, request.close_quote);
  std::string out(measured + 1, '\xA5');
  size_t filled = render_quoted(out.data(), out.size(), arg, arg_size, request.style, request.flags,
                                request.extra_quoted, request.open_quote, request.close_quote);
  EXPECT_EQ(filled, measured);
  EXPECT_EQ(out[measured], '\0');
  out.resize(measured);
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

#endif
