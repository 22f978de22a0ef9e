// Syncing close, flush and seek on real streams: files in a temporary
// directory, pipes, /dev/full and a stream without a descriptor.
#include "streamsync.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "process.h"
#include "stream_internal.h"

namespace {

bool descriptor_open(int descriptor) { return fcntl(descriptor, F_GETFD) != -1; }

class StreamSyncTest : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern = temporary_pattern("streamsync");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    path = directory + "/data";
    FILE *file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("abcdef", file);
    fclose(file);
  }
  void TearDown() override {
    unlink(path.c_str());
    rmdir(directory.c_str());
  }

  // A read stream on the data file that has read it to the end: all its
  // buffers are empty and its end-of-file indicator is set.
  FILE *open_read_to_end() {
    FILE *stream = fopen(path.c_str(), "r");
    while (stream != nullptr && fgetc(stream) != EOF) {
    }
    return stream;
  }

  std::string directory;
  std::string path;
};

TEST_F(StreamSyncTest, CloseReportsTheFailedFlushEvenWhenFcloseSucceeds) {
  FILE *stream = fopen("/dev/full", "w");
  ASSERT_NE(stream, nullptr);
  int descriptor = fileno(stream);
  fputs("pending", stream);
  errno = 0;
  EXPECT_EQ(close_stream_syncing(stream), EOF);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(descriptor_open(descriptor));
}

// Without a descriptor the stream goes straight to fclose, whose own flush
// fails too but whose result is the close function's: no separate flush
// failure takes its place.
struct CookieCalls {
  int writes = 0;
  int closes = 0;
};

ssize_t failing_write(void *cookie, const char *, size_t) {
  ++static_cast<CookieCalls *>(cookie)->writes;
  errno = EIO;
  return -1;
}

int failing_close(void *cookie) {
  ++static_cast<CookieCalls *>(cookie)->closes;
  errno = E2BIG;
  return -1;
}

TEST_F(StreamSyncTest, StreamWithoutDescriptorIsClosedWithoutAFlush) {
  CookieCalls calls;
  cookie_io_functions_t functions = {nullptr, failing_write, nullptr, failing_close};
  FILE *stream = fopencookie(&calls, "w", functions);
  ASSERT_NE(stream, nullptr);
  ASSERT_LT(fileno(stream), 0);
  fputs("pending", stream);
  errno = 0;
  EXPECT_EQ(close_stream_syncing(stream), EOF);
  EXPECT_EQ(errno, E2BIG);
  EXPECT_EQ(calls.writes, 1);
  EXPECT_EQ(calls.closes, 1);
}

TEST_F(StreamSyncTest, ReadStreamOnAPipeIsClosedAsFcloseDoes) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "abc", 3), 3);
  close(ends[1]);
  FILE *stream = fdopen(ends[0], "r");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(fgetc(stream), 'a');
  ungetc('x', stream);
  EXPECT_EQ(close_stream_syncing(stream), 0);
  EXPECT_FALSE(descriptor_open(ends[0]));
}

// The flush gives back to the descriptor the input that was buffered but not
// read; the duplicate descriptor shares its offset and shows it.
TEST_F(StreamSyncTest, ReadStreamOnAFileIsFlushedBeforeTheClose) {
  int descriptor = open(path.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  FILE *stream = fdopen(dup(descriptor), "r");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(fgetc(stream), 'a');
  ASSERT_EQ(lseek(descriptor, 0, SEEK_CUR), 6);
  EXPECT_EQ(close_stream_syncing(stream), 0);
  EXPECT_EQ(lseek(descriptor, 0, SEEK_CUR), 1);
  close(descriptor);
}

TEST_F(StreamSyncTest, FlushOfNullFlushesEveryStream) {
  std::string other_path = directory + "/other";
  FILE *first = fopen(path.c_str(), "w");
  FILE *second = fopen(other_path.c_str(), "w");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  fputs("1234", first);
  fputs("12", second);
  EXPECT_EQ(flush_stream_syncing(nullptr), 0);
  struct stat first_status, second_status;
  ASSERT_EQ(stat(path.c_str(), &first_status), 0);
  ASSERT_EQ(stat(other_path.c_str(), &second_status), 0);
  EXPECT_EQ(first_status.st_size, 4);
  EXPECT_EQ(second_status.st_size, 2);
  fclose(first);
  fclose(second);
  unlink(other_path.c_str());
}

// After one byte read and another given back, the stream stands at offset 0:
// the flush must leave the descriptor there and the next read at 'a'.
TEST_F(StreamSyncTest, FlushRepositionsAStreamReadingPushedBackCharacters) {
  FILE *stream = fopen(path.c_str(), "r");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(fgetc(stream), 'a');
  ASSERT_EQ(ungetc('x', stream), 'x');
  ASSERT_TRUE(stream_internals::reading_pushed_back(stream));
  EXPECT_EQ(flush_stream_syncing(stream), 0);
  EXPECT_EQ(lseek(fileno(stream), 0, SEEK_CUR), 0);
  EXPECT_EQ(fgetc(stream), 'a');
  fclose(stream);
}

TEST_F(StreamSyncTest, SeekWithEmptyBuffersMovesTheDescriptorAndTellsTheStream) {
  FILE *stream = open_read_to_end();
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(feof(stream));
  EXPECT_EQ(seek_stream_syncing(stream, 2, SEEK_SET), 0);
  EXPECT_EQ(lseek(fileno(stream), 0, SEEK_CUR), 2);
  EXPECT_EQ(stream->_offset, 2);
  EXPECT_FALSE(feof(stream));
  EXPECT_EQ(ftello64(stream), 2);
  EXPECT_EQ(fgetc(stream), 'c');
  fclose(stream);
}

TEST_F(StreamSyncTest, FailedDirectSeekLeavesTheStreamAsItWas) {
  FILE *stream = open_read_to_end();
  ASSERT_NE(stream, nullptr);
  off64_t offset_before = stream->_offset;
  errno = 0;
  EXPECT_EQ(seek_stream_syncing(stream, -1, SEEK_SET), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(stream->_offset, offset_before);
  EXPECT_TRUE(feof(stream));
  EXPECT_EQ(lseek(fileno(stream), 0, SEEK_CUR), 6);
  fclose(stream);
}

TEST_F(StreamSyncTest, SeekWithBufferedInputGoesThroughTheStream) {
  FILE *stream = fopen(path.c_str(), "r");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(fgetc(stream), 'a');
  EXPECT_EQ(seek_stream_syncing(stream, 4, SEEK_SET), 0);
  EXPECT_EQ(fgetc(stream), 'e');
  fclose(stream);
}

// Pending output must be written where it belongs before the position moves.
TEST_F(StreamSyncTest, SeekWithPendingOutputGoesThroughTheStream) {
  FILE *stream = fopen(path.c_str(), "r+");
  ASSERT_NE(stream, nullptr);
  fputs("XY", stream);
  EXPECT_EQ(seek_stream_syncing(stream, 1, SEEK_SET), 0);
  EXPECT_EQ(fgetc(stream), 'Y');
  fclose(stream);
}

// A save area left from pushed-back characters, already read again, still
// makes the buffers count as non-empty; the stream's own seek drops it.
TEST_F(StreamSyncTest, SeekWithAPushBackAreaGoesThroughTheStream) {
  FILE *stream = open_read_to_end();
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(ungetc('z', stream), 'z');
  ASSERT_EQ(fgetc(stream), 'z');
  ASSERT_FALSE(stream_internals::buffers_empty(stream));
  EXPECT_EQ(seek_stream_syncing(stream, 3, SEEK_SET), 0);
  EXPECT_TRUE(stream_internals::buffers_empty(stream));
  EXPECT_EQ(fgetc(stream), 'd');
  fclose(stream);
}

} // namespace
