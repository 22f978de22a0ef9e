// Allocate-or-exit family: allocation functions that never return null. On
// exhaustion, or for a size that cannot be represented, they print
// "memory exhausted" and end the process with failure_exit_status (exitcheck.h).
// realloc_array_guarded alone reports failure to its caller.
//
//   char *copy = strdup_or_die(name);
//   items = grow_array(items, &count, sizeof *items);
#ifndef STAVEL_ALLOC_H
#define STAVEL_ALLOC_H

#include <cstddef>

[[noreturn]] void die_out_of_memory();

void *alloc_or_die(size_t size);
void *alloc_bytes_or_die(size_t size);
void *alloc_chars_or_die(size_t size);
void *zalloc_or_die(size_t size);
void *zalloc_bytes_or_die(size_t size);
void *calloc_or_die(size_t count, size_t item_size);
void *calloc_array_or_die(size_t count, size_t item_size);
void *realloc_or_die(void *block, size_t size);
void *realloc_bytes_or_die(void *block, size_t size);
void *alloc_array_or_die(size_t count, size_t item_size);
void *alloc_items_or_die(size_t count, size_t item_size);
void *realloc_array_or_die(void *block, size_t count, size_t item_size);
void *realloc_items_or_die(void *block, size_t count, size_t item_size);
void *resize_array_or_die(void *block, size_t count, size_t item_size);
void *grow_buffer(void *block, size_t *size_in_out);
void *grow_array(void *block, size_t *count_in_out, size_t item_size);
void *grow_array_bounded(void *block, ptrdiff_t *count_in_out, ptrdiff_t min_increment,
                         ptrdiff_t max_count, ptrdiff_t item_size);
void *memdup_or_die(const void *source, size_t size);
void *memdup_bytes_or_die(const void *source, size_t size);
void *memdup0_or_die(const void *source, size_t length);
char *strdup_or_die(const char *source);

// realloc of count * item_size bytes (0 becomes 1). Returns null with errno
// ENOMEM when the product overflows, leaving block untouched, or null as the
// allocator leaves it. Never ends the process.
void *realloc_array_guarded(void *block, size_t count, size_t item_size);

#endif
