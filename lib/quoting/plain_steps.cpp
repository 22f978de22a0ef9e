// The quoting engine's runs of plain bytes, thirty-two or sixteen bytes a
// step.
#include "quoting/plain_steps.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "utf8runs_vector_internal.h"

namespace quoting_engine {

using namespace vector_steps;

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
    if ((in_first | in_second) != 0)
      return in_first != 0 ? at + __builtin_ctz(in_first)
                           : at + step_size + __builtin_ctz(in_second);
    at += 2 * step_size;
  }
  if (static_cast<size_t>(last - at) >= step_size) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    const uint32_t left_out = left_out_of_byte_set(bytes, below_80, from_80);
    if (left_out != 0)
      return at + __builtin_ctz(left_out);
    at += step_size;
  }
  return at;
}

namespace {

// How far from `at` the copying steps may go on before they look at their
// limits again: while at, and the output with it, stay within both.
inline size_t copying_reach(const unsigned char *at, const unsigned char *last, const char *out,
                            const char *out_last, size_t step) {
  const size_t bytes = static_cast<size_t>(last - at), room = static_cast<size_t>(out_last - out);
  if (bytes < 2 * step || room < plain_steps::copying_room(step))
    return 0;
  const size_t by_bytes = bytes - 2 * step, by_room = room - plain_steps::copying_room(step);
  return (by_bytes < by_room ? by_bytes : by_room) + 1;
}

// After a step of the copying steps that found the bytes left_out (not
// none): writes the stop's text where the first of them is the stop byte,
// at and out then past it; else false, at and out at that byte. The text
// is stored as its eight bytes whole, as copying_room allows.
[[gnu::always_inline]] inline bool past_the_stop(const unsigned char *&at, char *&out,
                                                 uint32_t left_out, const FixedStop &stop) {
  const unsigned k = static_cast<unsigned>(__builtin_ctz(left_out));
  at += k;
  out += k;
  if (*at != stop.byte)
    return false;
  memcpy(out, stop.text, sizeof stop.text);
  at += 1;
  out += stop.text_len;
  return true;
}

// The copying steps of either width: Steps stores a step of bytes and
// tells which of them its tables leave out (copy_step), and the loop is
// the same for both. Flattened into a function compiled for the width's own
// instructions, as copy_step is: neither may be inlined into a function
// compiled without them.
template <typename Steps>
inline CopiedUpTo copy_in_steps(const unsigned char *at, const unsigned char *last, char *out,
                                char *out_last, const typename Steps::Tables &tables,
                                const FixedStop &stop) {
  // Where the steps look at their limits again: each step takes at most its
  // bytes and writes at least as many.
  const unsigned char *until = at + copying_reach(at, last, out, out_last, Steps::size);
  while (at < until) {
    const uint32_t left_out = Steps::copy_step(at, out, tables);
    if (left_out == 0) {
      at += Steps::size;
      out += Steps::size;
      continue;
    }
    if (!past_the_stop(at, out, left_out, stop))
      break;
    until = at + copying_reach(at, last, out, out_last, Steps::size);
  }
  return {at, out};
}

// Thirty-two bytes a step, with AVX2.
struct ThirtyTwoByteSteps {
  static constexpr size_t size = step_size;
  struct Tables {
    __m256i below_80, from_80;
  };
  [[gnu::target("avx2,bmi")]] static uint32_t copy_step(const unsigned char *at, char *out,
                                                        const Tables &tables) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), bytes);
    return left_out_of_byte_set(bytes, tables.below_80, tables.from_80);
  }
};

} // namespace

[[gnu::target("avx2,bmi"), gnu::flatten]] CopiedUpTo
plain_copy_steps(const unsigned char *at, const unsigned char *last, char *out, char *out_last,
                 const ByteNibbleSet &plain, const FixedStop &stop) {
  const ThirtyTwoByteSteps::Tables tables = {nibble_table(plain.by_low_nibble[0]),
                                             nibble_table(plain.by_low_nibble[1])};
  return copy_in_steps<ThirtyTwoByteSteps>(at, last, out, out_last, tables, stop);
}

namespace {

#define SIXTEEN_BYTE_STEP gnu::target("ssse3"), gnu::always_inline

constexpr size_t sixteen = 16;

// The bytes of a step that a ByteNibbleSet leaves out, as
// left_out_of_byte_set finds them, with what SSSE3 has: its byte shuffle
// but no blend.
[[SIXTEEN_BYTE_STEP]] inline uint32_t left_out_of_sixteen(__m128i bytes, __m128i below_80,
                                                          __m128i from_80) {
  const __m128i bit_of_high_nibble =
      _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  const __m128i low_nibble = _mm_and_si128(bytes, low_nibbles);
  const __m128i from_80_up = _mm_cmplt_epi8(bytes, _mm_setzero_si128());
  const __m128i entries =
      _mm_or_si128(_mm_andnot_si128(from_80_up, _mm_shuffle_epi8(below_80, low_nibble)),
                   _mm_and_si128(from_80_up, _mm_shuffle_epi8(from_80, low_nibble)));
  const __m128i high_nibble = _mm_and_si128(_mm_srli_epi16(bytes, 4), low_nibbles);
  return static_cast<uint32_t>(_mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_and_si128(entries, _mm_shuffle_epi8(bit_of_high_nibble, high_nibble)),
                     _mm_setzero_si128())));
}

} // namespace

[[gnu::target("ssse3")]] const unsigned char *
plain_sixteen_byte_steps_end(const unsigned char *at, const unsigned char *last,
                             const ByteNibbleSet &plain) {
  const __m128i below_80 =
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(plain.by_low_nibble[0]));
  const __m128i from_80 =
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(plain.by_low_nibble[1]));
  // Two steps a round, as above.
  while (static_cast<size_t>(last - at) >= 2 * sixteen) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + sixteen));
    const uint32_t left_out = left_out_of_sixteen(first, below_80, from_80) |
                              left_out_of_sixteen(second, below_80, from_80) << sixteen;
    if (left_out != 0)
      return at + __builtin_ctz(left_out);
    at += 2 * sixteen;
  }
  if (static_cast<size_t>(last - at) >= sixteen) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const uint32_t left_out = left_out_of_sixteen(bytes, below_80, from_80);
    if (left_out != 0)
      return at + __builtin_ctz(left_out);
    at += sixteen;
  }
  return at;
}

namespace {

// Sixteen bytes a step, with SSSE3: the test of left_out_of_sixteen, with
// the halves told apart by the shuffle itself, which gives 0 for an index
// from 80 up, so that each table gives the entries of its own half alone.
struct SixteenByteSteps {
  static constexpr size_t size = sixteen;
  struct Tables {
    __m128i below_80, from_80;
  };
  [[gnu::target("ssse3")]] static uint32_t copy_step(const unsigned char *at, char *out,
                                                     const Tables &tables) {
    const __m128i bit_of_high_nibble =
        _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
    const __m128i entries =
        _mm_or_si128(_mm_shuffle_epi8(tables.below_80, bytes),
                     _mm_shuffle_epi8(tables.from_80, _mm_xor_si128(bytes, _mm_set1_epi8(-128))));
    const __m128i high_nibble = _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0F));
    return static_cast<uint32_t>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_and_si128(entries, _mm_shuffle_epi8(bit_of_high_nibble, high_nibble)),
                       _mm_setzero_si128())));
  }
};

} // namespace

[[gnu::target("ssse3"), gnu::flatten]] CopiedUpTo
plain_copy_sixteen_byte_steps(const unsigned char *at, const unsigned char *last, char *out,
                              char *out_last, const ByteNibbleSet &plain, const FixedStop &stop) {
  const SixteenByteSteps::Tables tables = {
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(plain.by_low_nibble[0])),
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(plain.by_low_nibble[1]))};
  return copy_in_steps<SixteenByteSteps>(at, last, out, out_last, tables, stop);
}

#undef SIXTEEN_BYTE_STEP

} // namespace quoting_engine
