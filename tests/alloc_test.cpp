#include "alloc.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <libintl.h>
#include <malloc.h>
#include <string>

#include <gtest/gtest.h>

#include "error.h"
#include "process.h"
#include "progname.h"

#ifdef VELL_SANITIZE
// A request the allocator cannot meet is what these tests are about: let the
// sanitizer's allocator answer null, as the C library's does.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

constexpr size_t size_max = SIZE_MAX;
constexpr ptrdiff_t no_bound = -1;
constexpr char exhausted[] = "prog: memory exhausted\n";

// What a child wrote to standard error, without the lines in which the
// sanitizer's allocator reports each request that it refuses.
std::string diagnostics(const std::string &err) {
  std::string kept;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    end = end == std::string::npos ? err.size() : end + 1;
    std::string line = err.substr(start, end - start);
    bool refusal = line.rfind("==", 0) == 0 &&
                   line.find("AddressSanitizer failed to allocate") != std::string::npos;
    if (!refusal)
      kept += line;
    start = end;
  }
  return kept;
}

// A block of bytes bytes holding a pattern, as an existing buffer or array.
void *filled_block(size_t bytes) {
  unsigned char *block = static_cast<unsigned char *>(malloc(bytes == 0 ? 1 : bytes));
  for (size_t index = 0; index < bytes; ++index)
    block[index] = static_cast<unsigned char>(index * 7 + 1);
  return block;
}

bool keeps_pattern(const void *block, size_t bytes) {
  const unsigned char *bytes_of = static_cast<const unsigned char *>(block);
  for (size_t index = 0; index < bytes; ++index)
    if (bytes_of[index] != static_cast<unsigned char>(index * 7 + 1))
      return false;
  return true;
}

// The block holds at least bytes usable bytes; writing all of them lets the
// sanitizer build catch a block smaller than that.
void expect_usable(void *block, size_t bytes) {
  ASSERT_NE(block, nullptr);
  EXPECT_GE(malloc_usable_size(block), bytes);
  memset(block, 0x5a, bytes);
}

// grow_buffer is the byte-sized case of grow_array, with its own rule.
using GrowFunction = void *(*)(void *, size_t *, size_t);
void *grow_bytes(void *block, size_t *size_in_out, size_t) {
  return grow_buffer(block, size_in_out);
}

struct GrowCase {
  const char *name;
  GrowFunction grow;
  size_t old_count; // in items; a null block when existing is false
  bool existing;
  size_t item_size; // 1 for grow_buffer
  size_t new_count;
};

TEST(GrowBufferAndArray, GrowByHalfPlusOneOrStartWithin64Bytes) {
  const GrowCase cases[] = {
      {"buffer, new, size 0", grow_bytes, 0, false, 1, 64},
      {"buffer, new, size 10", grow_bytes, 10, false, 1, 10},
      {"buffer, existing 64", grow_bytes, 64, true, 1, 97},
      {"buffer, existing 0", grow_bytes, 0, true, 1, 1},
      {"buffer, existing 1", grow_bytes, 1, true, 1, 2},
      {"array, new, 8-byte items", grow_array, 0, false, 8, 8},
      {"array, new, 3-byte items", grow_array, 0, false, 3, 21},
      {"array, new, 64-byte items", grow_array, 0, false, 64, 1},
      {"array, new, 65-byte items", grow_array, 0, false, 65, 1},
      {"array, new, 100-byte items", grow_array, 0, false, 100, 1},
      {"array, new, count 5 kept", grow_array, 5, false, 8, 5},
      {"array, existing 8 items", grow_array, 8, true, 4, 13},
      {"array, existing 0 items", grow_array, 0, true, 16, 1},
  };
  for (const GrowCase &grow_case : cases) {
    SCOPED_TRACE(grow_case.name);
    size_t old_bytes = grow_case.old_count * grow_case.item_size;
    void *block = grow_case.existing ? filled_block(old_bytes) : nullptr;
    size_t count = grow_case.old_count;
    block = grow_case.grow(block, &count, grow_case.item_size);
    EXPECT_EQ(count, grow_case.new_count);
    if (grow_case.existing) {
      EXPECT_TRUE(keeps_pattern(block, old_bytes));
    }
    expect_usable(block, count * grow_case.item_size);
    free(block);
  }
}

struct BoundedCase {
  const char *name;
  ptrdiff_t old_count;
  bool existing;
  ptrdiff_t min_increment;
  ptrdiff_t max_count;
  ptrdiff_t item_size;
  ptrdiff_t new_count;
};

TEST(GrowArrayBounded, GrowsByHalfWithinTheBoundsAndThe64ByteFloor) {
  const BoundedCase cases[] = {
      {"new, 8-byte items", 0, false, 1, no_bound, 8, 8},
      {"new, 100-byte items", 0, false, 1, no_bound, 100, 1},
      {"new, no minimum, 100-byte items", 0, false, 0, no_bound, 100, 0},
      {"new, 3-byte items", 0, false, 1, no_bound, 3, 21},
      {"slot vector: one built-in slot", 1, false, 1, PTRDIFF_MAX, 8, 8},
      {"floor passes the maximum", 10, true, 1, 12, 4, 16},
      {"maximum cuts the growth", 100, true, 1, 120, 1, 120},
      {"minimum raises the growth", 100, true, 80, no_bound, 1, 180},
      {"minimum up to the maximum", 100, true, 80, 180, 1, 180},
      {"grows by half", 100, true, 1, no_bound, 1, 150},
      {"odd count rounds the half down", 101, true, 1, no_bound, 1, 151},
      {"large items, no floor", 10, true, 1, no_bound, 40, 15},
  };
  for (const BoundedCase &grow_case : cases) {
    SCOPED_TRACE(grow_case.name);
    size_t old_bytes = static_cast<size_t>(grow_case.old_count * grow_case.item_size);
    void *block = grow_case.existing ? filled_block(old_bytes) : nullptr;
    ptrdiff_t count = grow_case.old_count;
    block = grow_array_bounded(block, &count, grow_case.min_increment, grow_case.max_count,
                               grow_case.item_size);
    EXPECT_EQ(count, grow_case.new_count);
    size_t new_bytes = static_cast<size_t>(count * grow_case.item_size);
    if (grow_case.existing) {
      EXPECT_TRUE(keeps_pattern(block, std::min(old_bytes, new_bytes)));
    }
    expect_usable(block, new_bytes);
    free(block);
  }
}

TEST(GrowArrayBounded, OverflowingGrowthIsCutToTheLargestSize) {
  // 2000000000 + 1000000000 passes the largest ptrdiff_t: the request is for
  // 2147483647 bytes, which a 32-bit process may or may not get. The growth
  // is computed from the count also for a null block, whose realloc is a
  // malloc: this C library's realloc of an existing block refuses 2 GiB.
  // errno, set beforehand to what no allocator sets, tells a refusal from an
  // early end.
  ChildResult result = run_in_child([] {
    register_program_name("prog");
    atexit([] { fprintf(stdout, "ended, errno %d", errno); });
    ptrdiff_t count = 2000000000;
    errno = EDOM;
    char *block = static_cast<char *>(grow_array_bounded(nullptr, &count, 1, no_bound, 1));
    block[count - 1] = 'x';
    fprintf(stdout, "count %td", count);
    fflush(stdout);
    _exit(0);
  });
  if (result.out == "ended, errno " + std::to_string(ENOMEM))
    GTEST_SKIP() << "the allocator has no room for 2147483647 bytes here";
  EXPECT_EQ(result.out, "count 2147483647");
}

// Runs body in a child registered as "prog", whose exit hook shows errno on
// standard output as it was when the process ended.
ChildResult run_until_exhausted(const std::function<void()> &body) {
  return run_in_child([&] {
    register_program_name("prog");
    atexit([] { fprintf(stdout, "errno %d", errno); });
    body();
    fputs("returned", stdout);
    fflush(stdout);
    _exit(0);
  });
}

TEST(GrowBuffer, LargestSizesGrowWithoutWrappingAround) {
  // errno tells the two ways apart: the allocator sets ENOMEM when it refuses
  // 4294967294 bytes, while a sum that does not fit ends the process before
  // any allocator call, leaving errno as it was.
  struct LimitCase {
    size_t old_size;
    int errno_at_exit;
  };
  const LimitCase cases[] = {
      {2863311529u, ENOMEM},
      {2863311530u, EDOM},
      {size_max, EDOM},
  };
  for (const LimitCase &limit_case : cases) {
    ChildResult result = run_until_exhausted([&] {
      void *block = malloc(16);
      size_t size = limit_case.old_size;
      errno = EDOM;
      grow_buffer(block, &size);
    });
    SCOPED_TRACE(limit_case.old_size);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(diagnostics(result.err), exhausted);
    EXPECT_EQ(result.out, "errno " + std::to_string(limit_case.errno_at_exit));
  }
}

struct FatalCase {
  const char *name;
  std::function<void()> call;
};

TEST(AllocateOrExit, UnrepresentableOrRefusedSizesEndTheProcess) {
  static const char source[] = "source";
  const FatalCase cases[] = {
      {"alloc_or_die", [] { alloc_or_die(size_max); }},
      {"alloc_bytes_or_die", [] { alloc_bytes_or_die(size_max); }},
      {"alloc_chars_or_die", [] { alloc_chars_or_die(size_max); }},
      {"zalloc_or_die", [] { zalloc_or_die(size_max); }},
      {"zalloc_bytes_or_die", [] { zalloc_bytes_or_die(size_max); }},
      {"calloc_or_die, overflowing product", [] { calloc_or_die(65536, 65536); }},
      {"calloc_array_or_die, overflowing product", [] { calloc_array_or_die(65536, 65536); }},
      {"realloc_or_die", [] { realloc_or_die(malloc(1), size_max); }},
      {"realloc_bytes_or_die", [] { realloc_bytes_or_die(nullptr, size_max); }},
      {"alloc_array_or_die", [] { alloc_array_or_die(65536, 65536); }},
      {"alloc_items_or_die", [] { alloc_items_or_die(65536, 65536); }},
      {"alloc_array_or_die, refused", [] { alloc_array_or_die(size_max, 1); }},
      {"realloc_array_or_die", [] { realloc_array_or_die(malloc(1), 65536, 65536); }},
      {"realloc_items_or_die", [] { realloc_items_or_die(nullptr, 65536, 65536); }},
      {"resize_array_or_die", [] { resize_array_or_die(nullptr, 65536, 65536); }},
      {"grow_array, sum overflows",
       [] {
         size_t count = size_max;
         grow_array(malloc(1), &count, 1);
       }},
      {"grow_array, product overflows",
       [] {
         size_t count = 8;
         grow_array(malloc(1), &count, size_max / 8);
       }},
      {"grow_array_bounded, minimum passes the maximum",
       [] {
         ptrdiff_t count = 10;
         grow_array_bounded(malloc(40), &count, 100, 50, 4);
       }},
      {"grow_array_bounded, maximum below the old count",
       [] {
         ptrdiff_t count = 100;
         grow_array_bounded(malloc(200), &count, 0, 50, 2);
       }},
      {"grow_array_bounded, minimum overflows the count",
       [] {
         ptrdiff_t count = PTRDIFF_MAX - 5;
         grow_array_bounded(malloc(1), &count, 10, no_bound, 1);
       }},
      {"grow_array_bounded, minimum overflows the bytes",
       [] {
         ptrdiff_t count = 0;
         grow_array_bounded(nullptr, &count, 1 << 20, no_bound, 1 << 12);
       }},
      {"memdup_or_die", [] { memdup_or_die(source, size_max); }},
      {"memdup_bytes_or_die", [] { memdup_bytes_or_die(source, size_max); }},
      {"memdup0_or_die", [] { memdup0_or_die(source, size_max - 1); }},
      {"memdup0_or_die, size does not fit", [] { memdup0_or_die(source, size_max); }},
  };
  for (const FatalCase &fatal_case : cases) {
    ChildResult result = run_until_exhausted(fatal_case.call);
    SCOPED_TRACE(fatal_case.name);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(diagnostics(result.err), exhausted);
    // The exit hook ran, and the call did not return.
    EXPECT_EQ(result.out.rfind("errno ", 0), 0u) << result.out;
  }
}

TEST(AllocateOrExit, RealExhaustionEndsWithStatusOneAndRunsExitHooks) {
#ifdef VELL_SANITIZE
  GTEST_SKIP() << "the sanitizer needs more address space than the limit leaves";
#endif
  ChildOptions options;
  options.address_space_limit = 256L << 20;
  ChildResult result = run_in_child(
      [] {
        register_program_name("prog");
        atexit([] { fputs("exit hook ran", stdout); });
        for (int round = 0; round < 4096; ++round)
          memset(alloc_or_die(1 << 20), 1, 1 << 20);
        fputs("never exhausted", stdout);
        fflush(stdout);
        _exit(0);
      },
      options);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(diagnostics(result.err), exhausted);
  EXPECT_EQ(result.out, "exit hook ran");
}

TEST(DieOutOfMemory, ExitsWithFailureExitStatusOrAbortsWhenItIsZero) {
  ChildResult status_four = run_in_child([] {
    register_program_name("prog");
    failure_exit_status = 4;
    die_out_of_memory();
  });
  EXPECT_TRUE(status_four.exited);
  EXPECT_EQ(status_four.status, 4);
  EXPECT_EQ(status_four.err, exhausted);

  ChildResult aborted = run_in_child([] {
    register_program_name("prog");
    failure_exit_status = 0;
    atexit([] { fputs("exit hook ran", stdout); });
    die_out_of_memory();
  });
  EXPECT_FALSE(aborted.exited);
  EXPECT_EQ(aborted.signal, SIGABRT);
  EXPECT_EQ(aborted.err, exhausted);
  EXPECT_EQ(aborted.out, "");
}

TEST(DieOutOfMemory, PrintsTheTranslationAsTextNotAsFormat) {
  ChildOptions options;
  options.setenv = {"LC_ALL=de_DE.UTF-8", "LANGUAGE=ta"};
  ChildResult result = run_in_child(
      [] {
        setlocale(LC_ALL, "");
        bindtextdomain("pelfra", TEST_CATALOGUE_DIR);
        register_program_name("prog");
        die_out_of_memory();
      },
      options);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "prog: நினைவகம் தீர்ந்தது (100%s)\n");
}

TEST(GrowArrayBounded, NullBlockCountIsZeroBeforeTheAllocation) {
  // The growth is computed from the old count, 1, but what the caller holds
  // reads 0 once the allocation is under way: here it ends the process.
  ChildResult result = run_in_child([] {
    static ptrdiff_t count = 1;
    register_program_name("prog");
    atexit([] { fprintf(stdout, "count %td", count); });
    grow_array_bounded(nullptr, &count, PTRDIFF_MAX, no_bound, 1);
  });
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(diagnostics(result.err), exhausted);
  EXPECT_EQ(result.out, "count 0");
}

TEST(ReallocArrayGuarded, OverflowingProductFailsWithoutTouchingTheBlock) {
  void *block = filled_block(32);
  errno = 0;
  EXPECT_EQ(realloc_array_guarded(block, 65536, 65536), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(realloc_array_guarded(block, size_max, 2), nullptr);
  EXPECT_TRUE(keeps_pattern(block, 32));
  free(block);
}

TEST(ReallocArrayGuarded, ZeroBytesBecomeOne) {
  // realloc of 0 bytes may free the block and answer null; 1 byte never does.
  struct ZeroCase {
    size_t count;
    size_t item_size;
  };
  for (ZeroCase zero_case : {ZeroCase{0, 8}, ZeroCase{8, 0}, ZeroCase{0, 0}}) {
    void *block = realloc_array_guarded(filled_block(8), zero_case.count, zero_case.item_size);
    expect_usable(block, 1);
    free(block);
  }
  void *grown = realloc_array_guarded(filled_block(8), 3, 5);
  EXPECT_TRUE(keeps_pattern(grown, 8));
  expect_usable(grown, 15);
  free(grown);
}

TEST(AllocateOrExit, ZeroSizesStillGiveUsableBlocks) {
  // alloc_or_die passes 0 on, and this C library's malloc gives a block;
  // realloc_or_die asks for 1 byte, where realloc of 0 would free the block.
  void *nothing = alloc_or_die(0);
  EXPECT_NE(nothing, nullptr);
  free(nothing);
  for (auto reallocate : {realloc_or_die, realloc_bytes_or_die}) {
    void *block = reallocate(filled_block(8), 0);
    expect_usable(block, 1);
    free(block);
  }
}

TEST(AllocateOrExit, EveryEntryPointGivesAUsableBlock) {
  for (auto allocate : {alloc_or_die, alloc_bytes_or_die, alloc_chars_or_die}) {
    void *block = allocate(40);
    expect_usable(block, 40);
    free(block);
  }
  for (auto allocate : {alloc_array_or_die, alloc_items_or_die}) {
    void *block = allocate(5, 8);
    expect_usable(block, 40);
    free(block);
  }
  for (auto reallocate : {realloc_array_or_die, realloc_items_or_die, resize_array_or_die}) {
    void *block = reallocate(filled_block(10), 5, 8);
    EXPECT_TRUE(keeps_pattern(block, 10));
    expect_usable(block, 40);
    free(block);
  }
  for (auto reallocate : {realloc_or_die, realloc_bytes_or_die}) {
    void *block = reallocate(filled_block(10), 40);
    EXPECT_TRUE(keeps_pattern(block, 10));
    expect_usable(block, 40);
    free(block);
  }
}

TEST(AllocateOrExit, ZeroFilledEvenWhereFreedMemoryIsReused) {
  // A freed, dirty block of the same size is what the allocator hands out
  // next, so a block that is not cleared shows.
  const auto zero_allocators = {
      std::function<void *()>([] { return zalloc_or_die(200); }),
      std::function<void *()>([] { return zalloc_bytes_or_die(200); }),
      std::function<void *()>([] { return calloc_or_die(25, 8); }),
      std::function<void *()>([] { return calloc_array_or_die(25, 8); }),
  };
  for (const auto &allocate : zero_allocators) {
    free(memset(malloc(200), 0xee, 200));
    unsigned char *block = static_cast<unsigned char *>(allocate());
    for (size_t index = 0; index < 200; ++index)
      ASSERT_EQ(block[index], 0) << "byte " << index;
    free(block);
  }
}

TEST(MemoryCopies, CopyTheBytesIntoANewBlock) {
  static const char source[] = "a\0bZ";
  for (auto duplicate : {memdup_or_die, memdup_bytes_or_die}) {
    char *copy = static_cast<char *>(duplicate(source, 4));
    EXPECT_NE(copy, source);
    EXPECT_EQ(std::string(copy, 4), std::string("a\0bZ", 4));
    free(copy);
  }

  char *terminated = static_cast<char *>(memdup0_or_die(source, 3));
  EXPECT_EQ(std::string(terminated, 4), std::string("a\0b\0", 4));
  expect_usable(terminated, 4);
  free(terminated);

  char *empty = static_cast<char *>(memdup0_or_die(source, 0));
  EXPECT_EQ(empty[0], '\0');
  free(empty);

  char *string_copy = strdup_or_die("text");
  EXPECT_STREQ(string_copy, "text");
  expect_usable(string_copy, 5);
  free(string_copy);
}

} // namespace
