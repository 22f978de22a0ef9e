// The quoting engine's runs of plain bytes, thirty-two bytes a step: where
// the next byte of a counted argument is that a pass's plain table leaves
// out, found with the table's nibble set where the processor has AVX2, and
// sixteen bytes a step where it has SSSE3 alone. The
// byte-by-byte search of the runs (run_end_in) is its scalar twin, and the
// tests hold the two together.
// Nothing outside the quoting module and its tests includes this header.
#ifndef STAVEL_QUOTING_PLAIN_STEPS_H
#define STAVEL_QUOTING_PLAIN_STEPS_H

#include <cstddef>

#include "utf8runs_internal.h"

namespace quoting_engine {

namespace plain_steps {

// A step reads thirty-two bytes, or sixteen where the processor has SSSE3
// but not AVX2.
constexpr size_t reach = 32;
constexpr size_t sixteen_byte_reach = 16;
// A run goes on to the steps once it has taken this many bytes one at a
// time: the short runs between the quotes of a name never pay for them.
constexpr size_t bytes_before_steps = 16;
// Where the processor has AVX2, a run of the first quoted phase of a shell
// pass goes sixteen bytes a step for this many bytes first, and on to the
// wider steps only where it is longer. That phase mostly ends within its
// first bytes, for a kind of pass whose runs the C library finds; and on the
// development machine (AMD EPYC), one call of the wider steps slows the C
// library's searches and copies that follow it by a tenth, for the rest of
// the call. Elsewhere the wider steps start at once: a first stretch of
// narrower steps costs a run between the quotes of prose a tenth.
constexpr size_t bytes_before_wider_steps = 256;

} // namespace plain_steps

// From `at`, before last: the first byte that plain leaves out, found
// thirty-two bytes a step; where the steps find none, the end of the last
// whole step, fewer than `reach` bytes before last (`at` itself when fewer
// are left there), from which the caller goes on byte by byte. Reads
// nothing at or past last. Only when utf8_vector_steps_available().
const unsigned char *plain_steps_end(const unsigned char *at, const unsigned char *last,
                                     const ByteNibbleSet &plain);

// The same sixteen bytes a step. Only when sixteen_byte_steps_available().
const unsigned char *plain_sixteen_byte_steps_end(const unsigned char *at,
                                                  const unsigned char *last,
                                                  const ByteNibbleSet &plain);

// A byte that a run of plain bytes writes as a fixed text, and goes on
// after: one byte of the argument, one to eight of output (text holds eight,
// the rest of them any bytes).
struct FixedStop {
  unsigned char byte;
  unsigned char text_len;
  char text[8];
};

// Where a run that copies as it goes stopped: its next byte, and where that
// byte's output goes.
struct CopiedUpTo {
  const unsigned char *at;
  char *out;
};

namespace plain_steps {

// The copying steps take a step of bytes only where two are left before
// the argument's end, and a step and a text of room before the output's.
// A step stores its bytes whole and a text eight bytes, so that up to a
// step's bytes past the output's end as returned hold stray bytes: the
// output of the step's bytes or more that are left after them stores over
// them, where each byte is written as one byte or more (the caller's to
// see to).
constexpr size_t copying_room(size_t step) { return step + sizeof(FixedStop::text); }

} // namespace plain_steps

// From `at`, into out: copies the bytes that plain holds and writes stop's
// text for each stop byte, thirty-two bytes a step, as long as at least two
// steps of bytes are left before last and copying_room(reach) of room before
// out_last; returns at the first byte that is neither, or where fewer bytes
// or less room are left. Reads nothing at or past last, stores nothing at or
// past out_last. Only when utf8_vector_steps_available().
CopiedUpTo plain_copy_steps(const unsigned char *at, const unsigned char *last, char *out,
                            char *out_last, const ByteNibbleSet &plain, const FixedStop &stop);

// The same sixteen bytes a step. Only when sixteen_byte_steps_available().
CopiedUpTo plain_copy_sixteen_byte_steps(const unsigned char *at, const unsigned char *last,
                                         char *out, char *out_last, const ByteNibbleSet &plain,
                                         const FixedStop &stop);

// Their scalar twin, byte by byte through the table of plain bytes: up to
// last, or to the first byte whose output does not fit before out_last.
template <typename Entry>
inline CopiedUpTo plain_copy_bytes(const unsigned char *at, const unsigned char *last, char *out,
                                   char *out_last, const Entry *plain, const FixedStop &stop) {
  for (; at < last; ++at) {
    if (plain[*at] && out < out_last) {
      *out++ = static_cast<char>(*at);
    } else if (*at == stop.byte && static_cast<size_t>(out_last - out) >= stop.text_len) {
      for (unsigned k = 0; k < stop.text_len; ++k)
        *out++ = stop.text[k];
    } else {
      break;
    }
  }
  return {at, out};
}

} // namespace quoting_engine

#endif
