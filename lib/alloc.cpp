#include "alloc.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <locale.h>

#include "error.h"
#include "translation.h"

namespace {

// New and small allocations of the growth rules get this many bytes.
constexpr size_t small_allocation_bytes = 64;

void *check_allocation(void *block) {
  if (block == nullptr)
    die_out_of_memory();
  return block;
}

// n + n / 2 + 1, the growth step of grow_buffer and grow_array; a sum that
// does not fit in size_t ends the process.
size_t grown_size(size_t n) {
  size_t grown;
  if (__builtin_add_overflow(n, n / 2 + 1, &grown))
    die_out_of_memory();
  return grown;
}

} // namespace

// The translated text is an argument, never the format: a translation may
// carry a "%".
void die_out_of_memory() {
  error(failure_exit_status, 0, "%s", library_text("memory exhausted"));
  abort();
}

void *realloc_array_guarded(void *block, size_t count, size_t item_size) {
  size_t bytes;
  if (__builtin_mul_overflow(count, item_size, &bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  // realloc of 0 bytes may free the block and return null.
  return realloc(block, bytes == 0 ? 1 : bytes);
}

// No 1 in place of 0: malloc(0) of this C library returns a unique pointer.
void *alloc_or_die(size_t size) { return check_allocation(malloc(size)); }
void *alloc_bytes_or_die(size_t size) { return alloc_or_die(size); }
void *alloc_chars_or_die(size_t size) { return alloc_or_die(size); }

void *zalloc_or_die(size_t size) { return check_allocation(calloc(size, 1)); }
void *zalloc_bytes_or_die(size_t size) { return zalloc_or_die(size); }

// calloc tests count * item_size for overflow itself.
void *calloc_or_die(size_t count, size_t item_size) {
  return check_allocation(calloc(count, item_size));
}
void *calloc_array_or_die(size_t count, size_t item_size) {
  return calloc_or_die(count, item_size);
}

void *realloc_or_die(void *block, size_t size) {
  return check_allocation(realloc(block, size == 0 ? 1 : size));
}
void *realloc_bytes_or_die(void *block, size_t size) { return realloc_or_die(block, size); }

void *alloc_array_or_die(size_t count, size_t item_size) {
  return check_allocation(realloc_array_guarded(nullptr, count, item_size));
}
void *alloc_items_or_die(size_t count, size_t item_size) {
  return alloc_array_or_die(count, item_size);
}

void *realloc_array_or_die(void *block, size_t count, size_t item_size) {
  return check_allocation(realloc_array_guarded(block, count, item_size));
}
void *realloc_items_or_die(void *block, size_t count, size_t item_size) {
  return realloc_array_or_die(block, count, item_size);
}
void *resize_array_or_die(void *block, size_t count, size_t item_size) {
  return realloc_array_or_die(block, count, item_size);
}

void *grow_buffer(void *block, size_t *size_in_out) {
  size_t size = *size_in_out;
  if (block != nullptr)
    size = grown_size(size);
  else if (size == 0)
    size = small_allocation_bytes;
  block = realloc_array_or_die(block, size, 1);
  *size_in_out = size;
  return block;
}

void *grow_array(void *block, size_t *count_in_out, size_t item_size) {
  size_t count = *count_in_out;
  if (block != nullptr)
    count = grown_size(count);
  else if (count == 0)
    count = small_allocation_bytes / item_size + (item_size > small_allocation_bytes ? 1 : 0);
  block = realloc_array_or_die(block, count, item_size);
  *count_in_out = count;
  return block;
}

// Grows by half, within max_count (negative: no bound), by at least
// min_increment, and never to less than 64 bytes. Signed arithmetic
// throughout; a proposal that overflows is cut down to the largest size that
// fits, while an overflow forced by min_increment ends the process.
void *grow_array_bounded(void *block, ptrdiff_t *count_in_out, ptrdiff_t min_increment,
                         ptrdiff_t max_count, ptrdiff_t item_size) {
  constexpr ptrdiff_t largest = PTRDIFF_MAX;
  constexpr ptrdiff_t small_bytes = small_allocation_bytes;
  const ptrdiff_t old_count = *count_in_out;
  const bool bounded = max_count >= 0;

  ptrdiff_t count;
  if (__builtin_add_overflow(old_count, old_count >> 1, &count))
    count = largest;
  if (bounded && max_count < count)
    count = max_count;

  ptrdiff_t bytes;
  if (__builtin_mul_overflow(count, item_size, &bytes)) {
    count = largest / item_size;
    bytes = largest - largest % item_size;
  } else if (bytes < small_bytes) {
    // May pass max_count: a small array is not worth a smaller block.
    count = small_bytes / item_size;
    bytes = small_bytes - small_bytes % item_size;
  }

  // With a null block the caller holds no items: its count reads 0 from here
  // on, also to an exit hook that runs should this allocation end the process.
  if (block == nullptr)
    *count_in_out = 0;

  if (count - old_count < min_increment) {
    if (__builtin_add_overflow(old_count, min_increment, &count) ||
        (bounded && max_count < count) || __builtin_mul_overflow(count, item_size, &bytes))
      die_out_of_memory();
  }

  block = check_allocation(realloc(block, bytes == 0 ? 1 : static_cast<size_t>(bytes)));
  *count_in_out = count;
  return block;
}

void *memdup_or_die(const void *source, size_t size) {
  return memcpy(alloc_or_die(size), source, size);
}
void *memdup_bytes_or_die(const void *source, size_t size) { return memdup_or_die(source, size); }

void *memdup0_or_die(const void *source, size_t length) {
  // length + 1 would wrap to 0 for the largest length, and the terminating
  // NUL would land far outside the block.
  size_t size;
  if (__builtin_add_overflow(length, 1, &size))
    die_out_of_memory();
  char *copy = static_cast<char *>(alloc_or_die(size));
  copy[length] = '\0';
  return memcpy(copy, source, length);
}

char *strdup_or_die(const char *source) {
  return static_cast<char *>(memdup_or_die(source, strlen(source) + 1));
}
