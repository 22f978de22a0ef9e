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
#include <wchar.h>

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

// A read stream on a pipe that holds text, its writing end closed.
FILE *pipe_holding(const char *text) {
  int ends[2];
  if (pipe(ends) != 0)
    return nullptr;
  ssize_t length = static_cast<ssize_t>(strlen(text));
  bool written = write(ends[1], text, strlen(text)) == length;
  close(ends[1]);
  FILE *stream = written ? fdopen(ends[0], "r") : nullptr;
  if (stream == nullptr)
    close(ends[0]);
  return stream;
}

TEST_F(StreamSyncTest, ReadStreamOnAPipeIsClosedAsFcloseDoes) {
  FILE *stream = pipe_holding("abc");
  ASSERT_NE(stream, nullptr);
  int descriptor = fileno(stream);
  EXPECT_EQ(fgetc(stream), 'a');
  ungetc('x', stream);
  EXPECT_EQ(close_stream_syncing(stream), 0);
  EXPECT_FALSE(descriptor_open(descriptor));
}

// On a pipe the seek that syncs a stream reading pushed-back bytes cannot be
// made, and the C library drops the push-back before it finds that out: the
// flush must keep the pushed-back byte, as fflush does.
TEST_F(StreamSyncTest, FlushKeepsPushedBackBytesOnAPipe) {
  FILE *stream = pipe_holding("abcdef");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(getc(stream), 'a');
  ASSERT_EQ(ungetc('Z', stream), 'Z');
  EXPECT_EQ(flush_stream_syncing(stream), 0);
  char rest[16] = {};
  ASSERT_NE(fgets(rest, sizeof rest, stream), nullptr);
  EXPECT_STREQ(rest, "Zbcdef");
  fclose(stream);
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

// The syncing seek and flush must leave every stream as fseeko and fflush
// do. A wide stream keeps what it has read or is to write in buffers of its
// own, so its byte buffers look empty while characters still wait there.
enum class Operation { seek, flush };

struct PlainPathCase {
  const char *name;
  Operation operation;
  bool wide;
  bool writing;
  const char *expected; // the next three characters read, or the file
};

class SyncedLikePlainPath : public StreamSyncTest {
protected:
  void put_text(FILE *stream, bool wide, const wchar_t *text) {
    if (wide)
      fputws(text, stream);
    else
      for (; *text != L'\0'; ++text)
        fputc(static_cast<char>(*text), stream);
  }

  std::string file_contents() {
    FILE *file = fopen(path.c_str(), "r");
    char text[32] = {};
    if (file != nullptr) {
      size_t length = fread(text, 1, sizeof text - 1, file);
      text[length] = '\0';
      fclose(file);
    }
    return text;
  }

  // Reads two characters (or writes "AB"), then seeks to 5 (written) or 0
  // (read), or flushes; then reads three characters or writes "XY".
  std::string run(const PlainPathCase &test, bool syncing) {
    FILE *file = fopen(path.c_str(), "w");
    fputs("0123456789", file);
    fclose(file);
    FILE *stream = fopen(path.c_str(), test.writing ? "r+" : "r");
    if (stream == nullptr)
      return "(cannot open)";
    fwide(stream, test.wide ? 1 : -1);
    if (test.writing)
      put_text(stream, test.wide, L"AB");
    else
      for (int i = 0; i < 2; ++i)
        test.wide ? static_cast<void>(fgetwc(stream)) : static_cast<void>(fgetc(stream));

    int result;
    if (test.operation == Operation::seek) {
      off64_t offset = test.writing ? 5 : 0;
      result = syncing ? seek_stream_syncing(stream, offset, SEEK_SET)
                       : fseeko64(stream, offset, SEEK_SET);
    } else {
      result = syncing ? flush_stream_syncing(stream) : fflush(stream);
    }
    if (result != 0)
      return "(failed)";

    std::string seen;
    if (test.writing) {
      put_text(stream, test.wide, L"XY");
      fclose(stream);
      return file_contents();
    }
    for (int i = 0; i < 3; ++i)
      seen += test.wide ? static_cast<char>(fgetwc(stream)) : static_cast<char>(fgetc(stream));
    fclose(stream);
    return seen;
  }
};

TEST_F(SyncedLikePlainPath, SeekAndFlushOfByteAndWideStreams) {
  const PlainPathCase cases[] = {
      {"seek, byte, read", Operation::seek, false, false, "012"},
      {"seek, wide, read", Operation::seek, true, false, "012"},
      {"seek, byte, write", Operation::seek, false, true, "AB234XY789"},
      {"seek, wide, write", Operation::seek, true, true, "AB234XY789"},
      {"flush, byte, read", Operation::flush, false, false, "234"},
      {"flush, wide, read", Operation::flush, true, false, "234"},
      {"flush, byte, write", Operation::flush, false, true, "ABXY456789"},
      {"flush, wide, write", Operation::flush, true, true, "ABXY456789"},
  };
  for (const PlainPathCase &test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(run(test, false), test.expected) << "the plain path";
    EXPECT_EQ(run(test, true), test.expected);
  }
}

} // namespace
