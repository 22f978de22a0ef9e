// A fixed number of quoting calls, for counting instructions under callgrind:
// the difference between a run with COUNT and a run with 0, divided by COUNT,
// is the cost of one call; callgrind_annotate of a run shows where it goes.
//
//   quote_calls colon COUNT [NAME]           quote_colon on NAME (a plain
//                                            32-byte file name by default)
//   quote_calls environment COUNT           quote_styled_slot in STYLE_LOCALE
//                                            on a plain 21-byte name in
//                                            C.UTF-8, in the environment
//                                            that the caller gives
//   quote_calls render STYLE LOCALE FILE COUNT
//                                            render_quoted of FILE's bytes in
//                                            style number STYLE, into a buffer
//                                            large enough, in LOCALE
//   quote_calls slot STYLE LOCALE COUNT NAME quote_styled_slot(1, STYLE, NAME)
//                                            in LOCALE, as a diagnostic quotes
//                                            a file name
//   quote_calls buffer STYLE LOCALE COUNT NAME
//                                            quote_into_buffer of NAME with a
//                                            record of style number STYLE, into
//                                            a buffer large enough, in LOCALE
#include "quoting.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int quote_colon_calls(long count, const char *name) {
  volatile char sink = 0;
  for (long i = 0; i < count; ++i)
    sink = *quote_colon(name);
  (void)sink;
  return 0;
}

// Reads the whole file into a heap block; null on failure.
char *read_file(const char *path, size_t *size_out) {
  FILE *file = fopen(path, "rb");
  if (file == nullptr)
    return nullptr;
  size_t capacity = 1 << 16, size = 0;
  char *bytes = static_cast<char *>(malloc(capacity));
  size_t got;
  while (bytes != nullptr && (got = fread(bytes + size, 1, capacity - size, file)) > 0) {
    size += got;
    if (size == capacity)
      bytes = static_cast<char *>(realloc(bytes, capacity *= 2));
  }
  fclose(file);
  *size_out = size;
  return bytes;
}

bool set_locale(const char *locale) {
  if (setlocale(LC_ALL, locale) != nullptr)
    return true;
  fprintf(stderr, "quote_calls: no locale %s\n", locale);
  return false;
}

// The kept marks look LANGUAGE up on every call, so this is what the size
// of the environment costs a call. LANGUAGE, when set, is set again, which
// makes it the last entry, where a scan finds it last (valgrind hands the
// environment on in an order of its own).
int environment_calls(long count) {
  if (const char *language = getenv("LANGUAGE")) {
    char value[64];
    snprintf(value, sizeof value, "%s", language);
    unsetenv("LANGUAGE");
    setenv("LANGUAGE", value, 1);
  }
  if (setlocale(LC_ALL, "C.UTF-8") == nullptr) {
    fputs("quote_calls: no locale C.UTF-8\n", stderr);
    return 1;
  }
  volatile char sink = 0;
  for (long i = 0; i < count; ++i)
    sink = *quote_styled_slot(1, STYLE_LOCALE, "report-2026-final.txt");
  (void)sink;
  return 0;
}

int render_calls(QuoteStyle style, const char *locale, const char *path, long count) {
  if (!set_locale(locale))
    return 1;
  size_t size = 0;
  char *arg = read_file(path, &size);
  if (arg == nullptr) {
    perror(path);
    return 1;
  }
  size_t needed = render_quoted(nullptr, 0, arg, size, style, 0, nullptr, nullptr, nullptr);
  char *buffer = static_cast<char *>(malloc(needed + 1));
  for (long i = 0; i < count; ++i)
    render_quoted(buffer, needed + 1, arg, size, style, 0, nullptr, nullptr, nullptr);
  free(buffer);
  free(arg);
  return 0;
}

int slot_calls(QuoteStyle style, const char *locale, long count, const char *name) {
  if (!set_locale(locale))
    return 1;
  volatile char sink = 0;
  for (long i = 0; i < count; ++i)
    sink = *quote_styled_slot(1, style, name);
  (void)sink;
  return 0;
}

int buffer_calls(QuoteStyle style, const char *locale, long count, const char *name) {
  if (!set_locale(locale))
    return 1;
  QuotingOptions options{};
  options.style = style;
  char buffer[256];
  volatile size_t sink = 0;
  for (long i = 0; i < count; ++i)
    sink = quote_into_buffer(buffer, sizeof buffer, name, SIZE_MAX, &options);
  (void)sink;
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc >= 3 && strcmp(argv[1], "colon") == 0)
    return quote_colon_calls(atol(argv[2]),
                             argc > 3 ? argv[3] : "reports/2026/quarterly-sums1.txt");
  if (argc == 3 && strcmp(argv[1], "environment") == 0)
    return environment_calls(atol(argv[2]));
  if (argc == 6 && strcmp(argv[1], "render") == 0)
    return render_calls(static_cast<QuoteStyle>(atoi(argv[2])), argv[3], argv[4], atol(argv[5]));
  if (argc == 6 && strcmp(argv[1], "slot") == 0)
    return slot_calls(static_cast<QuoteStyle>(atoi(argv[2])), argv[3], atol(argv[4]), argv[5]);
  if (argc == 6 && strcmp(argv[1], "buffer") == 0)
    return buffer_calls(static_cast<QuoteStyle>(atoi(argv[2])), argv[3], atol(argv[4]), argv[5]);
  fputs("usage: quote_calls colon COUNT [NAME] | environment COUNT | render STYLE LOCALE FILE "
        "COUNT\n"
        "       | slot STYLE LOCALE COUNT NAME | buffer STYLE LOCALE COUNT NAME\n",
        stderr);
  return 2;
}
