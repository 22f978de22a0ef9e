// Allocate-or-exit family: allocation functions that never return null. On
// exhaustion, or for a size that cannot be represented, they print
// "memory exhausted" and end the process with failure_exit_status (error.h).
// realloc_array_guarded alone reports failure to its caller.
// Every block returned belongs to the caller, who releases it with free; a
// block passed in is handed to realloc and only the result is valid after.
//
//   char *copy = strdup_or_die(name);
//   items = grow_array(items, &count, sizeof *items);
#ifndef STAVEL_ALLOC_H
#define STAVEL_ALLOC_H

#include <cstddef>

// Prints the translated "memory exhausted" through error with
// failure_exit_status, so exit hooks run; aborts when that status is 0.
[[noreturn]] void die_out_of_memory();

// malloc of size bytes; a size of 0 is passed on as it is.
void *alloc_or_die(size_t size);
void *alloc_bytes_or_die(size_t size);
void *alloc_chars_or_die(size_t size);

// size zero-filled bytes.
void *zalloc_or_die(size_t size);
void *zalloc_bytes_or_die(size_t size);

// count zero-filled items; calloc itself tests the product for overflow.
void *calloc_or_die(size_t count, size_t item_size);
void *calloc_array_or_die(size_t count, size_t item_size);

// realloc to size bytes, 0 meaning 1, so the result is never freed memory.
void *realloc_or_die(void *block, size_t size);
void *realloc_bytes_or_die(void *block, size_t size);

// count items of item_size bytes, new or reallocated; a product that
// overflows size_t ends the process.
void *alloc_array_or_die(size_t count, size_t item_size);
void *alloc_items_or_die(size_t count, size_t item_size);
void *realloc_array_or_die(void *block, size_t count, size_t item_size);
void *realloc_items_or_die(void *block, size_t count, size_t item_size);
void *resize_array_or_die(void *block, size_t count, size_t item_size);

// Grows a byte buffer to n + n/2 + 1 bytes; a null block with size 0 gets 64
// bytes, a null block with a nonzero size gets that size. Stores the new size.
void *grow_buffer(void *block, size_t *size_in_out);

// The same rule for an array of item_size (at least 1) bytes per item; a null
// block with count 0 gets as many items as fit in 64 bytes, at least 1.
// Stores the new count.
void *grow_array(void *block, size_t *count_in_out, size_t item_size);

// Grows an array by about half, computed in ptrdiff_t: at most max_count items
// (negative: no bound), at least min_increment more than before, never less
// than the items that fit in 64 bytes (which may pass max_count). A growth
// that cannot fit is cut to the largest that does, unless min_increment or
// max_count forbids it: then the process ends. With a null block, 0 is stored
// through count_in_out before the allocation; the new count after it.
// item_size is at least 1 and *count_in_out not negative.
void *grow_array_bounded(void *block, ptrdiff_t *count_in_out, ptrdiff_t min_increment,
                         ptrdiff_t max_count, ptrdiff_t item_size);

// A new copy of size bytes at source.
void *memdup_or_die(const void *source, size_t size);
void *memdup_bytes_or_die(const void *source, size_t size);

// A new block of length + 1 bytes: the length bytes at source (NULs
// included), then a NUL. The largest length, whose block size would not fit,
// ends the process.
void *memdup0_or_die(const void *source, size_t length);

// A new copy of the NUL-terminated string source.
char *strdup_or_die(const char *source);

// realloc of count * item_size bytes (0 becomes 1). Returns null with errno
// ENOMEM when the product overflows, leaving block untouched, or null as the
// allocator leaves it, block still valid. Never ends the process.
void *realloc_array_guarded(void *block, size_t count, size_t item_size);

#endif
