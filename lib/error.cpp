#include "error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <locale.h>
#include <uchar.h>
#include <unistd.h>
#include <wchar.h>

#include "libc_internal.h"
#include "progname.h"
#include "stdstreams.h"
#include "stream_internal.h"
#include "translation.h"

int failure_exit_status = 1;

extern "C" {
void (*error_print_progname)(void) = nullptr;
unsigned int error_message_count = 0;
int error_one_per_line = 0;
}

namespace {

// The position of the last error_at_line call that was printed while
// error_one_per_line was set. Only the pointer is kept, so a later comparison
// reads whatever text it addresses by then.
const char *last_error_file = nullptr;
unsigned int last_error_line = 0;

// Flushes standard output so that what the program wrote before the
// diagnostic appears before it. When descriptor 1 is not open (for instance
// after the exit-time close of standard output), the stream is left alone.
void flush_stdout_if_open() {
  if (libc_internals::descriptor_status_flags(STDOUT_FILENO) >= 0)
    fflush_unlocked(standard_output());
}

// ---- Writing to standard error, whatever its orientation -------------------
//
// A stream that wide characters have oriented takes no bytes: every byte
// function fails on it without a word. The diagnostic is made of bytes, so on
// such a stream each piece is formatted as bytes first and then written as
// the wide characters that they encode in the current locale.

static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide characters are UTF-32");

// Writes the multibyte text to a wide stream. A byte that begins no
// character of the locale cannot be written as one, and becomes '?'.
void write_as_wide_characters(FILE *stream, const char *text) {
  constexpr size_t chunk_size = 128;
  wchar_t chunk[chunk_size];
  size_t used = 0;
  mbstate_t state = {};
  const char *end = text + strlen(text);
  while (text < end) {
    char32_t character;
    size_t length = mbrtoc32(&character, text, static_cast<size_t>(end - text), &state);
    if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2)) {
      character = U'?';
      length = 1;
      state = {};
    } else if (length == static_cast<size_t>(-3)) {
      length = 0; // a further character of the same bytes
    }
    chunk[used++] = static_cast<wchar_t>(character);
    text += length;
    if (used == chunk_size - 1 || text >= end) {
      chunk[used] = L'\0';
      libc_internals::put_wide_string(chunk, stream);
      used = 0;
    }
  }
}

// The bytes that vfprintf would write, written to a wide stream. A text
// longer than the buffer on the stack is formatted again on the heap, or cut
// to the buffer when memory is short (the diagnostic may be the one that says
// so).
__attribute__((__format__(__printf__, 2, 0))) void
write_wide_formatted(FILE *stream, const char *format, va_list arguments) {
  char small[1024];
  va_list again;
  va_copy(again, arguments);
  int length = libc_internals::format_into(small, sizeof small, format, arguments);
  char *text = small;
  if (length >= 0 && static_cast<size_t>(length) >= sizeof small) {
    size_t size = static_cast<size_t>(length) + 1;
    char *large = static_cast<char *>(malloc(size));
    if (large != nullptr && libc_internals::format_into(large, size, format, again) >= 0)
      text = large;
    else
      free(large);
  }
  va_end(again);
  if (length >= 0)
    write_as_wide_characters(stream, text);
  if (text != small)
    free(text);
}

__attribute__((__format__(__printf__, 2, 0))) void
write_formatted_list(FILE *stream, const char *format, va_list arguments) {
  if (stream_internals::is_wide_oriented(stream))
    write_wide_formatted(stream, format, arguments);
  else
    vfprintf(stream, format, arguments);
}

__attribute__((__format__(__printf__, 2, 3))) void write_formatted(FILE *stream, const char *format,
                                                                   ...) {
  va_list arguments;
  va_start(arguments, format);
  write_formatted_list(stream, format, arguments);
  va_end(arguments);
}

void write_text(FILE *stream, const char *text) {
  if (stream_internals::is_wide_oriented(stream))
    write_as_wide_characters(stream, text);
  else
    fputs_unlocked(text, stream);
}

void write_newline(FILE *stream) {
  if (stream_internals::is_wide_oriented(stream))
    write_as_wide_characters(stream, "\n");
  else
    fputc_unlocked('\n', stream);
}

// ---- The diagnostic ---------------------------------------------------------

void print_system_error_text(int errnum) {
  char buffer[1024];
  // The GNU form: the text may be in buffer or anywhere else.
  const char *text = strerror_r(errnum, buffer, sizeof buffer);
  if (text == nullptr)
    text = library_text("Unknown system error");
  write_formatted(standard_error(), ": %s", text);
}

// Everything after the prefix: the message, the system's text, the newline,
// and the exit when status asks for one. Write failures are not reported:
// standard error is where they would be reported. A standard error that had
// no orientation before the diagnostic gets none from it, so that the
// program can still choose wide characters for it.
__attribute__((__format__(__printf__, 3, 0))) void
end_diagnostic(int status, int errnum, const char *format, va_list arguments, bool was_unoriented) {
  write_formatted_list(standard_error(), format, arguments);
  ++error_message_count;
  if (errnum != 0)
    print_system_error_text(errnum);
  write_newline(standard_error());
  fflush_unlocked(standard_error());
  if (was_unoriented)
    stream_internals::clear_byte_orientation(standard_error());
  if (status != 0)
    exit(status);
}

bool is_unoriented(FILE *stream) { return stream_internals::orientation(stream) == 0; }

__attribute__((__format__(__printf__, 3, 0))) void
error_with_list(int status, int errnum, const char *format, va_list arguments) {
  flush_stdout_if_open();
  bool was_unoriented = is_unoriented(standard_error());
  if (error_print_progname != nullptr)
    error_print_progname();
  else
    write_formatted(standard_error(), "%s: ", program_short_name());
  end_diagnostic(status, errnum, format, arguments, was_unoriented);
}

// True when this position repeats the remembered one; otherwise the position
// becomes the remembered one.
bool repeats_last_position(const char *file_name, unsigned int line_number) {
  if (line_number == last_error_line &&
      (file_name == last_error_file || (file_name != nullptr && last_error_file != nullptr &&
                                        strcmp(file_name, last_error_file) == 0)))
    return true;
  last_error_file = file_name;
  last_error_line = line_number;
  return false;
}

__attribute__((__format__(__printf__, 5, 0))) void
error_at_line_with_list(int status, int errnum, const char *file_name, unsigned int line_number,
                        const char *format, va_list arguments) {
  // A suppressed repeat has no effect at all, not even the exit.
  if (error_one_per_line != 0 && repeats_last_position(file_name, line_number))
    return;

  flush_stdout_if_open();
  bool was_unoriented = is_unoriented(standard_error());
  if (error_print_progname != nullptr)
    error_print_progname();
  else
    write_formatted(standard_error(), "%s:", program_short_name());
  if (file_name != nullptr)
    write_formatted(standard_error(), "%s:%u: ", file_name, line_number);
  else
    write_text(standard_error(), " ");
  end_diagnostic(status, errnum, format, arguments, was_unoriented);
}

} // namespace

extern "C" {

void error(int status, int errnum, const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  error_with_list(status, errnum, format, arguments);
  va_end(arguments);
}

void error_at_line(int status, int errnum, const char *file_name, unsigned int line_number,
                   const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  error_at_line_with_list(status, errnum, file_name, line_number, format, arguments);
  va_end(arguments);
}
}
