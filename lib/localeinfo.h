// Small queries on the current locale, and an ASCII-only case-insensitive
// comparison. Nothing here changes the locale, allocates, or sets errno.
//
//   if (ascii_casecmp(current_charset_name(), "UTF-8") == 0) ...
#ifndef STAVEL_LOCALEINFO_H
#define STAVEL_LOCALEINFO_H

#include <cstddef>

// Compares with only A-Z folded to a-z; returns the difference of the first
// differing folded bytes (-255..255), 0 when equal.
int ascii_casecmp(const char *left, const char *right);

// The LC_CTYPE character-set name; "ASCII" when the C library gives none.
// Never null, never empty; owned by the C library or constant.
const char *current_charset_name();

// True when the category's locale name can be read, is shorter than 257
// bytes, and is neither "C" nor "POSIX" exactly (C.UTF-8 counts as true).
bool locale_is_nontrivial(int category);

// Copies the category's locale name into name_buffer. Returns 0, ERANGE (the
// name was cut to buffer_size - 1 bytes) or EINVAL (no name: an empty string
// is stored); the result is not stored in errno. Whenever buffer_size > 0 the
// buffer ends up NUL-terminated; with buffer_size 0 it is not touched.
int copy_locale_name(int category, char *name_buffer, size_t buffer_size);

// The C library's name for the category's current locale, or null.
const char *query_locale_name(int category);

#endif
