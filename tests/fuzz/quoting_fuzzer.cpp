// libFuzzer target for the quoting engine. The input chooses the style, the
// flags, an extra-quoted set, custom quotes, the locale, a buffer size and the
// argument; the target checks render_quoted against the rules alone
// (render_quoted_by_rules: the same length and the same whole result) and
// the buffer contract of render_quoted, at the buffer size the input chooses:
//   - nothing is stored outside the buffer (guard bytes on both sides);
//   - the length returned does not depend on the buffer size;
//   - the buffer holds the first bytes of the whole result, followed by a NUL
//     exactly when the result is shorter than the buffer;
//   - measuring and then filling gives the same bytes every time;
//   - a NUL-terminated argument quotes as the same bytes given with their length;
//   - STYLE_LITERAL gives the argument back (without its NULs under QUOTE_ELIDE_NUL).
// Any violation aborts with a description, so libFuzzer keeps the input.
//
// Input layout: style, flags, locale, options, two bytes of buffer size, then
// (options bit 0) 32 bytes of extra_quoted, (style 10) two length bytes and
// the custom quotes, then the argument. Options bit 1 passes the argument
// NUL-terminated; bit 2 counts the buffer size back from the result's length.
#include "quoting.h"
#include "quoting_internal.h"
#include "reference_quoting.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char *const fuzz_locales[] = {
    "C",       "en_US.UTF-8", "ja_JP.SJIS", "zh_CN.GB18030", "fr_FR.ISO-8859-1",
    "C.UTF-8", "ja_JP.EUC-JP"};
constexpr size_t locale_count = sizeof fuzz_locales / sizeof fuzz_locales[0];
constexpr size_t guard_size = 16;
constexpr unsigned char guard_byte = 0xa5;

// Reads the fuzzer's input front to back; reads past the end give zeros.
struct InputReader {
  const uint8_t *data;
  size_t size;

  uint8_t byte() {
    if (size == 0)
      return 0;
    --size;
    return *data++;
  }
  std::string bytes(size_t count) {
    if (count > size)
      count = size;
    std::string taken(reinterpret_cast<const char *>(data), count);
    data += count;
    size -= count;
    return taken;
  }
};

struct Request {
  QuoteStyle style;
  int flags;
  bool with_extra;
  uint32_t extra[8];
  std::string open_quote;
  std::string close_quote;
  size_t buffer_size;
  bool size_from_end; // buffer_size counts back from the result's length + 1
  bool nul_terminated;
  std::string arg;
};

[[noreturn]] void violation(const Request &request, const char *what) {
  fprintf(stderr,
          "render_quoted contract violated: %s\n  style %d flags %d locale %s "
          "buffer size %zu argument of %zu bytes%s\n",
          what, request.style, request.flags, setlocale(LC_ALL, nullptr), request.buffer_size,
          request.arg.size(), request.nul_terminated ? " (NUL-terminated)" : "");
  abort();
}

using Renderer = size_t (*)(char *, size_t, const char *, size_t, QuoteStyle, int, const uint32_t *,
                            const char *, const char *);

// One call into a buffer of exactly buffer_size bytes between two guards;
// checks the guards and returns the length, with the stored bytes in stored.
size_t render_guarded(const Request &request, const char *arg, size_t arg_size, size_t buffer_size,
                      std::string &stored, Renderer renderer = render_quoted) {
  std::vector<unsigned char> region(guard_size + buffer_size + guard_size, guard_byte);
  char *buffer = reinterpret_cast<char *>(region.data() + guard_size);
  size_t length = renderer(buffer, buffer_size, arg, arg_size, request.style, request.flags,
                           request.with_extra ? request.extra : nullptr, request.open_quote.c_str(),
                           request.close_quote.c_str());
  for (size_t i = 0; i < guard_size; ++i) {
    if (region[i] != guard_byte)
      violation(request, "stored before the buffer");
    if (region[guard_size + buffer_size + i] != guard_byte)
      violation(request, "stored at or beyond the buffer size");
  }
  stored.assign(buffer, buffer_size);
  return length;
}

// True when renderer gives the length and the bytes of full.
bool same_whole_result(const Request &request, const char *arg, size_t arg_size,
                       const std::string &full, Renderer renderer) {
  std::string other;
  size_t length = render_guarded(request, arg, arg_size, full.size() + 1, other, renderer);
  return length == full.size() && other.compare(0, full.size(), full) == 0;
}

// A heap copy of count bytes, and a NUL after them when terminated, in a
// block of exactly that size.
struct ExactBlock {
  char *bytes;
  ExactBlock(const char *from, size_t count, bool terminated)
      : bytes(static_cast<char *>(malloc(count + terminated))) {
    if (bytes == nullptr)
      abort();
    memcpy(bytes, from, count);
    if (terminated)
      bytes[count] = '\0';
  }
  ~ExactBlock() { free(bytes); }
  ExactBlock(const ExactBlock &) = delete;
  ExactBlock &operator=(const ExactBlock &) = delete;
};

Request parse(const uint8_t *data, size_t size) {
  InputReader input = {data, size};
  Request request = {};
  request.style = static_cast<QuoteStyle>(input.byte() % 11);
  // The three flags, and now and then a bit with no meaning.
  uint8_t flag_byte = input.byte();
  request.flags = (flag_byte & 7) | ((flag_byte & 0x80) != 0 ? 0x100 : 0);
  uint8_t locale_byte = input.byte();
  uint8_t options = input.byte();
  request.buffer_size = input.byte();
  request.buffer_size |= static_cast<size_t>(input.byte() & 3) << 8;
  request.with_extra = (options & 1) != 0;
  request.nul_terminated = (options & 2) != 0;
  request.size_from_end = (options & 4) != 0;
  if (request.with_extra)
    for (uint32_t &word : request.extra)
      for (int shift = 0; shift < 32; shift += 8)
        word |= static_cast<uint32_t>(input.byte()) << shift;
  if (request.style == STYLE_CUSTOM) {
    size_t open_length = input.byte() % 8;
    size_t close_length = input.byte() % 8;
    request.open_quote = input.bytes(open_length).c_str();
    request.close_quote = input.bytes(close_length).c_str();
  }
  request.arg = input.bytes(input.size);
  if (setlocale(LC_ALL, fuzz_locales[locale_byte % locale_count]) == nullptr)
    abort();
  return request;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  for (const char *locale : fuzz_locales) {
    if (setlocale(LC_ALL, locale) == nullptr) {
      fprintf(stderr, "quoting_fuzzer: locale %s is missing; set LOCPATH to the test locales\n",
              locale);
      exit(1);
    }
  }
  setlocale(LC_ALL, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Request request = parse(data, size);

  // The argument in a block of exactly its own size, its NUL the last byte
  // of the NUL-terminated form, so that ASan sees a read one byte past it;
  // that form stops at the argument's first NUL.
  size_t explicit_size =
      request.nul_terminated ? strnlen(request.arg.data(), request.arg.size()) : request.arg.size();
  ExactBlock arg_block(request.arg.data(), explicit_size, request.nul_terminated);
  const char *arg = arg_block.bytes;
  size_t arg_size = request.nul_terminated ? SIZE_MAX : explicit_size;

  size_t needed = render_quoted(nullptr, 0, arg, arg_size, request.style, request.flags,
                                request.with_extra ? request.extra : nullptr,
                                request.open_quote.c_str(), request.close_quote.c_str());
  std::string unused;
  if (render_guarded(request, arg, arg_size, 0, unused) != needed)
    violation(request, "two measurements differ");

  std::string full;
  if (render_guarded(request, arg, arg_size, needed + 1, full) != needed)
    violation(request, "the length differs between measuring and filling");
  if (full[needed] != '\0')
    violation(request, "no NUL after a result shorter than the buffer");
  full.resize(needed);

  std::string again;
  if (render_guarded(request, arg, arg_size, needed + 1, again) != needed ||
      again.compare(0, needed, full) != 0)
    violation(request, "a second fill gives other bytes");

  std::string partial;
  size_t buffer_size = request.buffer_size;
  if (request.size_from_end)
    buffer_size = needed + 1 - std::min(buffer_size, needed + 1);
  request.buffer_size = buffer_size;
  if (render_guarded(request, arg, arg_size, buffer_size, partial) != needed)
    violation(request, "the length depends on the buffer size");
  size_t stored = needed < buffer_size ? needed : buffer_size;
  if (partial.compare(0, stored, full, 0, stored) != 0)
    violation(request, "a short buffer does not hold the start of the result");
  if (needed < buffer_size && partial[needed] != '\0')
    violation(request, "no NUL after a result shorter than the buffer");

  // The whole result, as the rules alone and the reference give it: the
  // short buffer above already holds the start of the accelerated one.
  if (!same_whole_result(request, arg, arg_size, full, render_quoted_by_rules))
    violation(request, "the result differs from that of the rules alone");
  if (!same_whole_result(request, arg, arg_size, full, reference_render_quoted))
    violation(request, "the result differs from that of the reference");

  if (request.nul_terminated) {
    ExactBlock counted_block(request.arg.data(), explicit_size, false);
    std::string counted;
    if (render_guarded(request, counted_block.bytes, explicit_size, needed + 1, counted) !=
            needed ||
        counted.compare(0, needed, full) != 0)
      violation(request, "a NUL-terminated argument quotes differently from its counted form");
  }

  if (request.style == STYLE_LITERAL) {
    std::string expected(arg, explicit_size);
    if ((request.flags & QUOTE_ELIDE_NUL) != 0)
      expected.erase(std::remove(expected.begin(), expected.end(), '\0'), expected.end());
    if (full != expected)
      violation(request, "STYLE_LITERAL changed the argument");
  }
  return 0;
}
