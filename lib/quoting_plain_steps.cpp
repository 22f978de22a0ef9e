// The quoting engine's runs of plain bytes, thirty-two bytes a step.
#include "quoting_plain_steps_internal.h"

#include <cstdint>
#include <immintrin.h>

#include "utf8runs_vector_internal.h"

namespace quoting_engine {

using namespace vector_steps;

// Returns the first byte outside plain, or, when the steps find none, the point where fewer than
// thirty-two bytes are left. Those bytes are not looked at, so the caller must still test them. at
// may not be past last: the difference would wrap to a huge size_t.
[[gnu::target("avx2,bmi")]] const unsigned char *
plain_steps_end(const unsigned char *at, const unsigned char *last, const ByteNibbleSet &plain) {
  const __m256i below_80 = nibble_table(plain.by_low_nibble[0]);
  const __m256i from_80 = nibble_table(plain.by_low_nibble[1]);
  // Two steps a round: the test of what they found is the loop's one
  // branch, and text between quotes seldom ends within a few steps.
  while (static_cast<size_t>(last - at) >= 2 * step_size) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + step_size));
    const uint32_t in_first = left_out_of_byte_set(first, below_80, from_80);
    const uint32_t in_second = left_out_of_byte_set(second, below_80, from_80);
    // The first step's mask is asked first because its bytes come earlier, and __builtin_ctz is
    // undefined for 0. With in_first 0 and in_second 0x8, the result is at + step_size + 3.
    if ((in_first | in_second) != 0)
      return in_first != 0 ? at + __builtin_ctz(in_first)
                           : at + step_size + __builtin_ctz(in_second);
    at += 2 * step_size;
  }
  // Fewer than two steps remain here, so one more is enough: of 100 bytes, 64 go in the loop, 32
  // here, and 4 are left over.
  if (static_cast<size_t>(last - at) >= step_size) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    const uint32_t left_out = left_out_of_byte_set(bytes, below_80, from_80);
    if (left_out != 0)
      return at + __builtin_ctz(left_out);
    at += step_size;
  }
  return at;
}

} // namespace quoting_engine
