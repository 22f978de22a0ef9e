// Results too long for a 32-bit size: an argument of 2^30 bytes that each
// become a four-byte escape gives a result of more than 2^32 bytes. The
// engine must return SIZE_MAX and store nothing outside the caller's buffer,
// and the allocating front ends must end the process as memory exhaustion
// does, before they allocate. Each case runs in a child process, with the
// argument mapped from one MiB of bytes and the buffer between guard pages.
#include "quoting.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "guarded_memory.h"
#include "process.h"
#include "quoting_internal.h"

namespace {

constexpr size_t huge_length = size_t{1} << 30;
constexpr size_t chunk_length = size_t{1} << 20;
constexpr size_t buffer_size = 64;
constexpr unsigned char pattern = 0xA5;

size_t page_size() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

[[noreturn]] void fail(const char *what) {
  perror(what);
  _exit(2);
}

// 2^30 bytes of 01 and then a NUL, using one MiB of memory: a MiB of them
// mapped 1024 times in a row, and a page of zeros after it.
const char *map_huge_argument() {
  int fd = memfd_create("quoting-lengths", 0);
  if (fd < 0 || ftruncate(fd, chunk_length) != 0)
    fail("memfd");
  void *chunk = mmap(nullptr, chunk_length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (chunk == MAP_FAILED)
    fail("mmap of the chunk");
  memset(chunk, 0x01, chunk_length);
  munmap(chunk, chunk_length);
  size_t total = huge_length + page_size();
  char *region = static_cast<char *>(
      mmap(nullptr, total, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
  if (region == MAP_FAILED)
    fail("mmap of the argument");
  for (size_t offset = 0; offset < huge_length; offset += chunk_length)
    if (mmap(region + offset, chunk_length, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED)
      fail("mmap of a copy of the chunk");
  close(fd);
  return region;
}

bool untouched(const char *bytes, size_t count) {
  for (size_t k = 0; k < count; ++k)
    if (static_cast<unsigned char>(bytes[k]) != pattern)
      return false;
  return true;
}

// The first buffer_size bytes of the result, from an argument of the same
// bytes that is just long enough.
std::string expected_start(QuoteStyle style) {
  std::string arg(buffer_size, '\x01');
  char start[buffer_size];
  render_quoted_by_rules(start, sizeof start, arg.data(), arg.size(), style, 0, nullptr, nullptr,
                         nullptr);
  return std::string(start, sizeof start);
}

class HugeResult : public testing::TestWithParam<QuoteStyle> {};

// Measuring and filling, NUL-terminated and counted: the child writes one
// line for each call.
TEST_P(HugeResult, SaturatesAndStoresNothingOutsideTheBuffer) {
  QuoteStyle style = GetParam();
  std::string start = expected_start(style);
  ChildResult result = run_in_child([style, start] {
    const char *arg = map_huge_argument();
    // The buffer ends where a guard page begins, after a page of pattern
    // bytes that begins where another one ends.
    GuardedMemory memory(page_size());
    if (!memory.ok())
      fail("guard pages");
    memset(memory.begin(), pattern, memory.readable());
    char *before = memory.begin();
    char *buffer = memory.end() - buffer_size;
    for (size_t arg_size : {SIZE_MAX, huge_length}) {
      size_t measured =
          render_quoted(nullptr, 0, arg, arg_size, style, 0, nullptr, nullptr, nullptr);
      size_t filled =
          render_quoted(buffer, buffer_size, arg, arg_size, style, 0, nullptr, nullptr, nullptr);
      bool front_kept = untouched(before, memory.readable() - buffer_size);
      bool start_stored = memcmp(buffer, start.data(), buffer_size) == 0;
      printf("%s: measured %s, filled %s, front %s, start %s\n",
             arg_size == SIZE_MAX ? "NUL-terminated" : "counted",
             measured == SIZE_MAX ? "SIZE_MAX" : std::to_string(measured).c_str(),
             filled == SIZE_MAX ? "SIZE_MAX" : std::to_string(filled).c_str(),
             front_kept ? "kept" : "overwritten", start_stored ? "stored" : "wrong");
      memset(buffer, pattern, buffer_size);
    }
  });
  ASSERT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "NUL-terminated: measured SIZE_MAX, filled SIZE_MAX, front kept, start stored\n"
            "counted: measured SIZE_MAX, filled SIZE_MAX, front kept, start stored\n");
}

std::string style_name(const testing::TestParamInfo<QuoteStyle> &info) {
  std::string name = quoting_style_names[info.param];
  for (char &c : name)
    if (c == '-')
      c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Styles, HugeResult,
                         testing::Values(STYLE_ESCAPE, STYLE_SHELL_ESCAPE, STYLE_C), style_name);

bool ends_with(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The front ends that allocate for the result: the diagnostic and status of
// memory exhaustion, and nothing after it runs.
TEST(HugeResultFrontEnds, EndTheProcessAsMemoryExhaustion) {
  struct Case {
    const char *name;
    void (*quote)(const char *arg);
  };
  const Case cases[] = {
      {"quote_allocated",
       [](const char *arg) {
         QuotingOptions options{};
         options.style = STYLE_ESCAPE;
         free(quote_allocated(arg, SIZE_MAX, &options));
       }},
      {"quote_allocated_with_length",
       [](const char *arg) {
         QuotingOptions options{};
         options.style = STYLE_C;
         size_t length = 0;
         free(quote_allocated_with_length(arg, huge_length, &length, &options));
       }},
      {"quote_styled_len", [](const char *arg) { quote_styled_len(STYLE_C, arg, huge_length); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ChildResult result = run_in_child([&c] {
      c.quote(map_huge_argument());
      printf("returned\n");
    });
    ASSERT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(ends_with(result.err, ": memory exhausted\n")) << result.err;
  }
}

} // namespace
