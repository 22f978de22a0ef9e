#include "error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <locale.h>
#include <unistd.h>

#include "libc_internal.h"
#include "progname.h"
#include "stdstreams.h"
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

void print_system_error_text(int errnum) {
  char buffer[1024];
  // The GNU form: the text may be in buffer or anywhere else.
  const char *text = strerror_r(errnum, buffer, sizeof buffer);
  if (text == nullptr)
    text = library_text("Unknown system error");
  fprintf(standard_error(), ": %s", text);
}

// Everything after the prefix: the message, the system's text, the newline,
// and the exit when status asks for one. Write failures are not reported:
// standard error is where they would be reported.
__attribute__((__format__(__printf__, 3, 0))) void
end_diagnostic(int status, int errnum, const char *format, va_list arguments) {
  vfprintf(standard_error(), format, arguments);
  ++error_message_count;
  if (errnum != 0)
    print_system_error_text(errnum);
  fputc_unlocked('\n', standard_error());
  fflush_unlocked(standard_error());
  if (status != 0)
    exit(status);
}

__attribute__((__format__(__printf__, 3, 0))) void
error_with_list(int status, int errnum, const char *format, va_list arguments) {
  flush_stdout_if_open();
  if (error_print_progname != nullptr)
    error_print_progname();
  else
    fprintf(standard_error(), "%s: ", program_short_name());
  end_diagnostic(status, errnum, format, arguments);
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
  if (error_print_progname != nullptr)
    error_print_progname();
  else
    fprintf(standard_error(), "%s:", program_short_name());
  if (file_name != nullptr)
    fprintf(standard_error(), "%s:%u: ", file_name, line_number);
  else
    fputs_unlocked(" ", standard_error());
  end_diagnostic(status, errnum, format, arguments);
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
