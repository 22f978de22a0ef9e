// The one place that reads and changes the C library's stream structure
// directly: the parts that stdio offers no function for, or whose function
// would take the stream's lock. Private to streamsync, exitcheck and error.
#ifndef STAVEL_STREAM_INTERNAL_H
#define STAVEL_STREAM_INTERNAL_H

#include <cstdio>
#include <sys/types.h>

namespace stream_internals {

// Bits of the stream's flag word.
constexpr int end_of_file_flag = 0x10;
constexpr int error_flag = 0x20;
constexpr int reading_pushed_back_flag = 0x100;

// True when no input is buffered, no output is pending and no push-back
// save area is held: the descriptor's offset is then the stream's position.
inline bool buffers_empty(const FILE *stream) {
  return stream->_IO_read_ptr == stream->_IO_read_end &&
         stream->_IO_write_ptr == stream->_IO_write_base && stream->_IO_save_base == nullptr;
}

// True while the stream reads the characters given back by ungetc.
inline bool reading_pushed_back(const FILE *stream) {
  return (stream->_flags & reading_pushed_back_flag) != 0;
}

// The stream's orientation, as fwide(stream, 0) tells it, without the call:
// positive once wide characters went through it, negative once bytes did, 0
// while it has none. A wide stream keeps its input and output in buffers of
// its own; the byte buffers above then say nothing about what it holds.
inline int orientation(const FILE *stream) { return stream->_mode; }

inline bool is_wide_oriented(const FILE *stream) { return orientation(stream) > 0; }

// Takes back the byte orientation that writing bytes gave a stream which had
// none, so that a wide write can still orient it. Only for a stream that was
// unoriented before those bytes and whose byte buffer has been flushed since.
inline void clear_byte_orientation(FILE *stream) {
  if (stream->_mode < 0)
    stream->_mode = 0;
}

// The error indicator, read without the stream's lock.
inline bool error_indicator(const FILE *stream) { return (stream->_flags & error_flag) != 0; }

// Records a seek made on the descriptor behind the stream's back: the new
// offset becomes the stream's own, and the end of file is no longer seen.
inline void record_direct_seek(FILE *stream, off64_t offset) {
  stream->_offset = offset;
  stream->_flags &= ~end_of_file_flag;
}

} // namespace stream_internals

#endif
