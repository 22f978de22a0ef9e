// The vector helpers of the thirty-two-byte steps: lookups of bytes in the
// nibble sets of utf8runs_internal.h, compiled for AVX2 inside functions that
// are themselves compiled for it and called only where the processor has it
// (utf8_vector_steps_available). Only the sources of such steps include it.
#ifndef STAVEL_UTF8RUNS_VECTOR_INTERNAL_H
#define STAVEL_UTF8RUNS_VECTOR_INTERNAL_H

#include <cstdint>
#include <immintrin.h>

#include "utf8runs_internal.h"

// The attributes of every helper of the steps: inlined into a step, whose
// own target they share.
#define VECTOR_STEP_TARGET gnu::target("avx2,bmi"), gnu::always_inline

namespace vector_steps {

constexpr unsigned step_size = 32;

// A bit for each of the thirty-two lanes: set where the lane is all ones.
[[VECTOR_STEP_TARGET]] inline uint32_t bits(__m256i lanes) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(lanes));
}

// A nibble table of sixteen bytes in both halves of a vector.
[[VECTOR_STEP_TARGET]] inline __m256i nibble_table(const unsigned char *entries) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(entries)));
}

// The entries of the bytes' low nibbles in table.
[[VECTOR_STEP_TARGET]] inline __m256i entries_of(__m256i table, __m256i bytes) {
  return _mm256_shuffle_epi8(table, _mm256_and_si256(bytes, _mm256_set1_epi8(0x0F)));
}

// The bytes whose entry (of a nibble set, by their low nibble) lacks bit
// h % 8, where h is their high nibble: those that the set leaves out.
[[VECTOR_STEP_TARGET]] inline uint32_t left_out_by_entries(__m256i bytes, __m256i entries) {
  const __m256i bit_of_high_nibble =
      _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                       32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i high_nibble = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
  return bits(_mm256_cmpeq_epi8(
      _mm256_and_si256(entries, _mm256_shuffle_epi8(bit_of_high_nibble, high_nibble)),
      _mm256_setzero_si256()));
}

// The bytes that a ByteNibbleSet leaves out, its two tables (of the bytes
// below 80 and from 80 up) loaded with nibble_table.
[[VECTOR_STEP_TARGET]] inline uint32_t left_out_of_byte_set(__m256i bytes, __m256i below_80,
                                                            __m256i from_80) {
  // The entry of each byte in the table of its half.
  const __m256i entries =
      _mm256_blendv_epi8(entries_of(below_80, bytes), entries_of(from_80, bytes), bytes);
  return left_out_by_entries(bytes, entries);
}

} // namespace vector_steps

#endif
