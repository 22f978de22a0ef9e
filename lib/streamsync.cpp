#include "streamsync.h"

#include <cerrno>
#include <stdio_ext.h>
#include <unistd.h>

#include "stream_internal.h"

namespace {

// A pipe or a terminal has no offset to bring in step with what was read.
bool cannot_seek(int descriptor) { return lseek64(descriptor, 0, SEEK_CUR) == -1; }

} // namespace

// A reading stream on a descriptor that cannot seek is closed without a
// flush: there is no offset to bring back in step with what was read.
int close_stream_syncing(FILE *stream) {
  int descriptor = fileno(stream);
  if (descriptor < 0)
    return fclose(stream);
  if (__freading(stream) != 0 && cannot_seek(descriptor))
    return fclose(stream);

  if (flush_stream_syncing(stream) != 0) {
    int flush_error = errno;
    int close_result = fclose(stream);
    if (flush_error != 0) {
      errno = flush_error;
      return EOF;
    }
    return close_result;
  }
  return fclose(stream);
}

// fflush alone counts the position of a stream that reads pushed-back
// characters from the push-back area and leaves the descriptor past input
// not yet read; a seek to the current position first drops the pushed-back
// characters, as a flush of a stream that can seek must, and puts the
// descriptor where the stream is. On a descriptor that cannot seek the seek
// would fail, and only after dropping them: there fflush alone keeps them.
int flush_stream_syncing(FILE *stream) {
  if (stream != nullptr && !stream_internals::is_wide_oriented(stream) && __freading(stream) != 0 &&
      stream_internals::reading_pushed_back(stream) &&
      (fileno(stream) < 0 || !cannot_seek(fileno(stream))))
    seek_stream_syncing(stream, 0, SEEK_CUR);
  return fflush(stream);
}

// With every buffer empty the stream's position is the descriptor's, so the
// seek is made there directly and the stream is told afterwards. A wide
// stream holds its characters in buffers of its own, which the byte buffers'
// pointers do not show: only the C library's own seek knows what it holds.
int seek_stream_syncing(FILE *stream, off64_t offset, int whence) {
  if (stream_internals::is_wide_oriented(stream) || !stream_internals::buffers_empty(stream))
    return fseeko64(stream, offset, whence);
  off64_t position = lseek64(fileno(stream), offset, whence);
  if (position == -1)
    return -1;
  stream_internals::record_direct_seek(stream, position);
  return 0;
}
