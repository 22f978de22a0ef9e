#include "exitcheck.h"

#include <cerrno>
#include <clocale>
#include <libintl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include "error.h"
#include "libc_internal.h"
#include "quoting.h"
#include "stdstreams.h"
#include "stream_internal.h"
#include "streamsync.h"
#include "translation.h"

namespace {

const char *output_file_name;
bool ignore_broken_pipe;

// Writes the "write error" diagnostic for the error code that the failed
// close of standard output left. The code is taken first, so that nothing
// run while the message is put together can change it.
void report_write_error() {
  int error_code = errno;
  const char *message = library_text("write error");
  if (output_file_name != nullptr)
    error(0, error_code, "%s: %s", quote_colon(output_file_name), message);
  else
    error(0, error_code, "%s", message);
}

// An error that the stream recorded before the check has lost its code by
// now. When the stream writes to a pipe that has no reader left, that error
// is taken for the broken pipe, the one failure that a pipe without readers
// gives a write; a pipe that is still read, and every other file, keep the
// report.
bool earlier_error_is_broken_pipe(FILE *stream) {
  int descriptor = fileno(stream);
  return stream_internals::error_indicator(stream) && descriptor >= 0 &&
         libc_internals::is_pipe_without_readers(descriptor);
}

// The failure that ignore_broken_pipe silences: a close that failed with
// EPIPE, or an earlier error (errno 0 after the close) seen on a broken pipe.
bool is_ignored_failure(int error_code, bool earlier_broken_pipe) {
  return ignore_broken_pipe && (error_code == EPIPE || (error_code == 0 && earlier_broken_pipe));
}

} // namespace

void set_output_file_name(const char *file_name) { output_file_name = file_name; }

void set_ignore_broken_pipe(bool ignore) { ignore_broken_pipe = ignore; }

// An error recorded on the stream earlier is a failure even when the close
// succeeds (errno 0: the code is long gone). A stream that had nothing to
// write and whose descriptor was never open (EBADF) has lost nothing.
int close_output_stream(FILE *stream) {
  size_t pending = __fpending(stream);
  bool had_error = stream_internals::error_indicator(stream);
  bool close_failed = close_stream_syncing(stream) != 0;

  if (had_error) {
    if (!close_failed)
      errno = 0;
    return EOF;
  }
  if (close_failed && (pending > 0 || errno != EBADF))
    return EOF;
  return 0;
}

// Runs at exit. A failure ends the process with _exit, so that no later exit
// hook or stream flush can write anything after the diagnostic.
void finish_standard_output() {
  FILE *output = standard_output();
  // Asked before the close, which takes the descriptor with it.
  bool earlier_broken_pipe = ignore_broken_pipe && earlier_error_is_broken_pipe(output);
  if (close_output_stream(output) != 0 && !is_ignored_failure(errno, earlier_broken_pipe)) {
    report_write_error();
    _exit(failure_exit_status);
  }
  if (close_output_stream(standard_error()) != 0)
    _exit(failure_exit_status);
}
