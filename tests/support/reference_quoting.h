// A second, deliberately plain statement of the quoting engine's rules, for
// the tests and the fuzzer to hold render_quoted against: one character at a
// time, one pass after another, the C library asked directly for every
// character and every mark. It shares nothing with the library but its public
// types, so a fault in the library's tables, fast paths or driver has
// something to disagree with. Slow by design; never used by the library.
//
//   size_t n = reference_render_quoted(nullptr, 0, arg, SIZE_MAX, STYLE_SHELL,
//                                      0, nullptr, nullptr, nullptr);
#ifndef VELL_TESTS_REFERENCE_QUOTING_H
#define VELL_TESTS_REFERENCE_QUOTING_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "quoting.h"

// Takes what render_quoted takes and promises what it promises: nothing
// stored at or beyond buffer_size, the first bytes of the result in the
// buffer, a NUL after them only when the result is shorter than the buffer,
// and the whole result's length (saturated at SIZE_MAX) whatever the buffer
// size. Aborts for a style outside 0..10 and for STYLE_CUSTOM without its
// two strings.
size_t reference_render_quoted(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                               QuoteStyle style, int flags, const uint32_t *extra_quoted,
                               const char *open_quote, const char *close_quote);

// The whole result of reference_render_quoted, measured and then filled.
std::string reference_quoted(const char *arg, size_t arg_size, QuoteStyle style, int flags,
                             const uint32_t *extra_quoted, const char *open_quote,
                             const char *close_quote);

// The class that the reference gives the byte (one of its own, numbered
// from 0), so that a test which takes a byte of every class of the engine's
// table can take one of every class of the two: a byte that the engine's
// table moves to another class, and the reference not, is then met.
int reference_byte_class(unsigned char byte);

#endif
