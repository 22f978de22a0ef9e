// Stream operations that keep a stream's descriptor in step with what was
// read: a close that flushes first unless the stream cannot be flushed
// usefully, a flush that repositions a stream reading pushed-back bytes, and
// a seek that works on the descriptor when the stream's buffers are empty.
//
//   if (close_stream_syncing(stream) != 0) error(0, errno, "close failed");
#ifndef STAVEL_STREAMSYNC_H
#define STAVEL_STREAMSYNC_H

#include <cstdio>
#include <sys/types.h>

// Closes stream in every case; 0, or EOF with errno set. A failed flush wins
// over the close: its error code is reported even when fclose succeeds.
int close_stream_syncing(FILE *stream);

// fflush, after repositioning a byte-oriented read stream that reads from
// its push-back area on a descriptor that can seek (which drops the pushed-
// back bytes, as a flush must there). On a pipe or a terminal the pushed-back
// bytes stay, as fflush keeps them. A null stream flushes all streams; a wide
// stream is flushed by fflush alone.
int flush_stream_syncing(FILE *stream);

// Repositions stream; with empty buffers, directly on its descriptor. A wide
// stream, whose own buffers the byte buffers do not show, always goes through
// fseeko. 0, or -1 with errno set; a failed direct seek leaves the stream
// unchanged.
int seek_stream_syncing(FILE *stream, off64_t offset, int whence);

#endif
