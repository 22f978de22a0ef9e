// Writes a corpus of render_quoted's results, one line a call, so that two
// builds of the engine can be compared call for call (diff of the two files):
//
//   LOCPATH=<build>/test-locales quoting_corpus [-v] LOCALE... > corpus.txt
//
// The calls: arguments of every pair of the alphabet below (a byte of every
// class and multibyte characters of the test charsets), bare and between
// letters, in every style, custom quotes among them, with the flag sets and
// extra sets, with the length given and unmeasured; a sample of them into
// short buffers; and long arguments of those pieces, past the length from
// which the table runs start. A line holds the call, the result's length
// and a hash of the bytes stored (the bytes themselves for a short result);
// without -v, the lines of an argument in a style are folded into one hash.
#include <clocale>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quoting.h"

namespace {

// Bytes of every class, and characters of the test charsets (some of them
// with a trailing byte that has a rule of its own).
const char *const pieces[] = {
    "\x00", "\x07", "\x09", "\x0A", "\\", "?", "'", " ", "#", "~", "{", "}", "!", "\"", "$", ";",
    "<", ">", "[", "]", "^", "`", "|", "a", "0", "%", ":", "@", "\x01", "\x7F", "\x80", "\x81",
    "\x95", "\xA1", "\xB0", "\xC3", "\xD9", "\xE2", "\xFE", "\xFF",
    // UTF-8
    "\xC3\xA9", "\xE2\x80\x99", "\xE2\x80\x98", "\xC2\x85", "\xF0\x9F\x98\x80",
    // Shift_JIS, Big5, GBK, GB18030
    "\x81\x5C", "\x95\x5C", "\x81\x5D", "\x88\x9F", "\x81\x40", "\xA4\x40", "\xA1\x5C", "\xB0\xA1",
    "\xA1\xAF", "\xA1\xAE", "\x81\x30\x81\x30", "\x81\x3F", "\x81\x7C", "\x81\x60",
    // JOHAB
    "\xD9\x3B", "\xD9\x3E", "\xD9\x3F", "\xD9\x5C", "\xD9\x27", "\x88\x61", "\xE0\x31",
    // TCVN5712-1
    "\xA1\x5C", "\xA1\x5D", "\x61\xB0"};
constexpr size_t piece_count = sizeof pieces / sizeof pieces[0];

size_t piece_length(size_t k) { return k == 0 ? 1 : strlen(pieces[k]); }

struct Quotes {
  const char *open, *close;
};

const Quotes custom_quotes[] = {{"<<", ">>"},
                                {"[", "]"},
                                {"[<", "]>"},
                                {"", ""},
                                {"\xA1\xAE", "\xA1\xAF"},
                                {"'", "'"},
                                {"\"", "\""},
                                {"\xC2\xBB", "\xC2\xAB"},
                                {"(", "\\"}};

uint32_t extra_sets[4][8] = {};

void make_extra_sets() {
  auto add = [](uint32_t *set, unsigned char byte) {
    set[byte / 32] |= uint32_t{1} << (byte % 32);
  };
  add(extra_sets[1], ':');
  add(extra_sets[2], ' ');
  add(extra_sets[2], 'a');
  add(extra_sets[2], '\\');
  for (unsigned byte = 0x80; byte < 256; ++byte)
    add(extra_sets[3], static_cast<unsigned char>(byte));
  add(extra_sets[3], ']');
  add(extra_sets[3], ';');
}

uint64_t fnv1a(const char *bytes, size_t length) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t k = 0; k < length; ++k) {
    hash ^= static_cast<unsigned char>(bytes[k]);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::vector<char> out_buffer;

// Without -v, the lines of a group of calls (an argument in a style) are
// folded into one line of their hash.
bool verbose = false;
uint64_t group_hash = 14695981039346656037ull;
std::string line;

void fold(const char *bytes, size_t length) {
  for (size_t k = 0; k < length; ++k) {
    group_hash ^= static_cast<unsigned char>(bytes[k]);
    group_hash *= 1099511628211ull;
  }
}

void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void say(const char *format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  line.append(text, length < 0 ? 0 : static_cast<size_t>(length));
}

void end_line() {
  line += '\n';
  if (verbose)
    fputs(line.c_str(), stdout);
  else
    fold(line.data(), line.size());
  line.clear();
}

void end_group(const char *locale, const std::string &name, int style, int quotes) {
  if (!verbose)
    printf("%s %s s%d q%d %016llx\n", locale, name.c_str(), style, quotes,
           static_cast<unsigned long long>(group_hash));
  group_hash = 14695981039346656037ull;
}

void say_hex(const char *bytes, size_t length) {
  for (size_t k = 0; k < length; ++k)
    say("%02x", static_cast<unsigned char>(bytes[k]));
}

// One call, one line: locale, style, quotes, flags, extra set, buffer size,
// whether the length is given, the argument (hex), then the result.
void call(const char *locale, int style, int quotes, int flags, int extra, long buffer_size,
          const std::string &arg, bool explicit_size) {
  const char *open = quotes >= 0 ? custom_quotes[quotes].open : nullptr;
  const char *close = quotes >= 0 ? custom_quotes[quotes].close : nullptr;
  const uint32_t *set = extra == 0 ? nullptr : extra_sets[extra];
  size_t size = explicit_size ? arg.size() : SIZE_MAX;
  size_t measured = render_quoted(nullptr, 0, arg.c_str(), size, static_cast<QuoteStyle>(style),
                                  flags, set, open, close);
  size_t room = buffer_size < 0 ? measured + 1 : static_cast<size_t>(buffer_size);
  if (out_buffer.size() < room + 1)
    out_buffer.resize(room + 1);
  memset(out_buffer.data(), '\xA5', room + 1);
  size_t result = render_quoted(room ? out_buffer.data() : nullptr, room, arg.c_str(), size,
                                static_cast<QuoteStyle>(style), flags, set, open, close);
  size_t stored = room < result + 1 ? room : result + 1;
  say("%s s%d q%d f%d x%d b%ld %c ", locale, style, quotes, flags, extra, buffer_size,
      explicit_size ? 'n' : 'z');
  if (arg.size() <= 24)
    say_hex(arg.data(), arg.size());
  else
    say("#%zu:%016llx", arg.size(), static_cast<unsigned long long>(fnv1a(arg.data(), arg.size())));
  say(" -> %zu %zu ", measured, result);
  // The stored bytes, and the byte after them, which must be untouched.
  if (stored <= 40)
    say_hex(out_buffer.data(), stored + 1);
  else
    say("#%016llx", static_cast<unsigned long long>(fnv1a(out_buffer.data(), stored + 1)));
  end_line();
}

// Every style, and STYLE_CUSTOM once for each pair of quotes.
template <typename Each> void each_style(Each each) {
  for (int style = 0; style < STYLE_CUSTOM; ++style)
    each(style, -1);
  for (int quotes = 0; quotes < static_cast<int>(sizeof custom_quotes / sizeof custom_quotes[0]);
       ++quotes)
    each(STYLE_CUSTOM, quotes);
}

const int flag_sets[] = {0,
                         QUOTE_ELIDE_NUL,
                         QUOTE_ELIDE_OUTER,
                         QUOTE_SPLIT_TRIGRAPHS,
                         QUOTE_ELIDE_OUTER | QUOTE_SPLIT_TRIGRAPHS,
                         7};

void pairs(const char *locale) {
  for (size_t a = 0; a < piece_count; ++a)
    for (size_t b = 0; b < piece_count; ++b) {
      std::string pair =
          std::string(pieces[a], piece_length(a)) + std::string(pieces[b], piece_length(b));
      std::string framed = "x" + pair + "y";
      std::string name = "p" + std::to_string(a) + "," + std::to_string(b);
      each_style([&](int style, int quotes) {
        for (int flags : flag_sets) {
          call(locale, style, quotes, flags, 0, -1, pair, true);
          if (flags == 0 || flags == QUOTE_ELIDE_OUTER) {
            call(locale, style, quotes, flags, 0, -1, framed, true);
            call(locale, style, quotes, flags, 0, -1, pair, false);
          }
        }
        for (int extra = 1; extra < 4; ++extra)
          call(locale, style, quotes, 0, extra, -1, pair, true);
        if ((a + b) % 7 == 0)
          for (long size : {0L, 1L, 3L, 6L})
            call(locale, style, quotes, 0, 0, size, pair, true);
        end_group(locale, name, style, quotes);
      });
    }
}

// A long argument of the pieces from seed, with long stretches of one piece.
std::string long_argument(uint32_t seed, size_t length) {
  uint32_t state = seed * 2654435761u + 12345;
  auto next = [&state](uint32_t bound) {
    state = state * 1103515245u + 12345;
    return (state >> 8) % bound;
  };
  std::string arg;
  while (arg.size() < length) {
    size_t k = next(piece_count);
    size_t repeat = next(4) == 0 ? 1 + next(200) : 1;
    if (seed % 3 == 0 && k == 0)
      k = 23; // no NUL: an unmeasured argument goes on to its end
    for (; repeat > 0; --repeat)
      arg.append(pieces[k], piece_length(k));
  }
  return arg;
}

void long_arguments(const char *locale) {
  for (uint32_t seed = 0; seed < 24; ++seed) {
    std::string arg = long_argument(seed, 1500 + seed * 300);
    each_style([&](int style, int quotes) {
      for (int flags : flag_sets)
        for (int extra : {0, 1, 3}) {
          if (extra != 0 && flags > QUOTE_ELIDE_OUTER)
            continue;
          call(locale, style, quotes, flags, extra, -1, arg, true);
          call(locale, style, quotes, flags, extra, -1, arg, false);
        }
      call(locale, style, quotes, 0, 0, 0, arg, true);
      call(locale, style, quotes, 0, 0, 1000, arg, true);
      end_group(locale, "l" + std::to_string(seed), style, quotes);
    });
  }
}

} // namespace

int main(int argc, char **argv) {
  make_extra_sets();
  int first = 1;
  if (argc > 1 && strcmp(argv[1], "-v") == 0) {
    verbose = true;
    first = 2;
  }
  for (int k = first; k < argc; ++k) {
    if (setlocale(LC_ALL, argv[k]) == nullptr) {
      fprintf(stderr, "quoting_corpus: no locale %s\n", argv[k]);
      return 1;
    }
    pairs(argv[k]);
    long_arguments(argv[k]);
  }
  return 0;
}
