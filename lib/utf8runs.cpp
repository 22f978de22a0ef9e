// UTF-8 runs: the thirty-two-byte steps of the runs of copied text and of
// the bytes that are characters alone. Their scalar twins are the walks in
// utf8runs_internal.h, which the tests check them against.
#include "utf8runs_internal.h"

#include <atomic>
#include <cpuid.h>
#include <cstring>
#include <immintrin.h>

#include "utf8runs_vector_internal.h"

using namespace vector_steps;

// ---- Runs of characters, thirty-two bytes at a time ------------------------

namespace {

// 0: not asked yet; else asked and what the processor has, as bits.
std::atomic<int> vector_steps_answer{0};
constexpr int asked = 1, has_ssse3 = 2, has_avx2 = 4;

int vector_steps_of_processor() {
  int known = vector_steps_answer.load(std::memory_order_relaxed);
  if (known != 0)
    return known;
  unsigned eax, ebx, ecx, edx;
  known = asked;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    if (ecx & bit_SSSE3)
      known |= has_ssse3;
    // AVX2 and BMI1, and a system that keeps the 256-bit registers (XCR0
    // bits 1 and 2).
    if ((ecx & bit_OSXSAVE) && (ecx & bit_AVX)) {
      unsigned enabled_low, enabled_high;
      __asm__("xgetbv" : "=a"(enabled_low), "=d"(enabled_high) : "c"(0));
      if ((enabled_low & 6) == 6 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) &&
          (ebx & bit_AVX2) != 0 && (ebx & bit_BMI) != 0)
        known |= has_avx2;
    }
  }
  vector_steps_answer.store(known, std::memory_order_relaxed);
  return known;
}

} // namespace

bool utf8_vector_steps_available() { return (vector_steps_of_processor() & has_avx2) != 0; }

bool sixteen_byte_steps_available() { return (vector_steps_of_processor() & has_ssse3) != 0; }

void allow_vector_steps(VectorStepsAllowed allowed) {
  // The processor is asked afresh, and its answer cut down.
  vector_steps_answer.store(0, std::memory_order_relaxed);
  int known = vector_steps_of_processor();
  if (allowed == VectorStepsAllowed::none)
    known = asked;
  else if (allowed == VectorStepsAllowed::sixteen_bytes)
    known &= ~has_avx2;
  vector_steps_answer.store(known, std::memory_order_relaxed);
}

namespace {

#define STEP_TARGET VECTOR_STEP_TARGET

// Byte k of the result is byte k - count of bytes, with zeros shifted in:
// the byte count places before, within the step.
template <int count> [[STEP_TARGET]] inline __m256i shifted_in(__m256i bytes) {
  // The high half's bytes come after the low half's, the low half's after
  // zeros.
  const __m256i carried = _mm256_permute2x128_si256(bytes, bytes, 0x08);
  return _mm256_alignr_epi8(bytes, carried, 16 - count);
}

// Lanes where before is lead_byte and wrong is set.
[[STEP_TARGET]] inline __m256i after(__m256i before, char lead_byte, __m256i wrong) {
  return _mm256_and_si256(_mm256_cmpeq_epi8(before, _mm256_set1_epi8(lead_byte)), wrong);
}

// What a step finds in its thirty-two bytes, a bit per byte (bit k for the
// byte at k).
struct StepMasks {
  uint32_t starts;        // bytes that start a character: any but 80 to BF
  uint32_t continuations; // 80 to BF
  uint32_t tail;          // leads of characters that go on past the step
  uint32_t faults;        // where a character that the step will not take starts
  uint32_t faults_after;  // faults of the character that starts before the byte
  uint32_t ends_of_four;  // the last bytes of characters of four bytes
};

// The structure of the step's bytes, the first of which starts a character:
// which characters are well-formed UTF-8 of one to four bytes (the forms
// that every UTF-8 decoder accepts) and, below 80, plain.
[[STEP_TARGET]] inline StepMasks masks_of_step(__m256i bytes, const AsciiNibbleSet &plain) {
  // Signed compares: 80 to BF are -128 to -65, C0 to FF are -64 to -1. The
  // structure is worked out on the bits of the bytes, which leaves the few
  // vector registers of 32-bit x86 to the compares.
  const uint32_t high = bits(bytes);
  const uint32_t continuations = bits(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), bytes));
  const uint32_t leads = high & ~continuations;
  const uint32_t three_up = high & bits(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-33)));
  const uint32_t four_up = high & bits(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-17)));

  // Where a continuation byte belongs: one after every lead, two after E0
  // up, three after F0 up. Any other byte there, or a continuation byte
  // elsewhere, is out of place.
  const uint32_t four_back = four_up << 3;
  const uint32_t wanted = leads << 1 | three_up << 2 | four_back;
  const uint32_t missing = wanted & ~continuations;
  const uint32_t stray = continuations & ~wanted;

  // Leads that start no character of one to four bytes: C0, C1, F5 up.
  const uint32_t bad_leads = bits(_mm256_cmpeq_epi8(_mm256_and_si256(bytes, _mm256_set1_epi8(-2)),
                                                    _mm256_set1_epi8(-64))) |
                             (high & bits(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-12))));
  // Second bytes that make an overlong form (E0 80-9F, F0 80-8F), a
  // surrogate (ED A0-BF) or a value above 10FFFF (F4 90-BF).
  const __m256i back = shifted_in<1>(bytes);
  const __m256i bad_second = _mm256_or_si256(
      _mm256_or_si256(after(back, -32, _mm256_cmpgt_epi8(_mm256_set1_epi8(-96), bytes)),
                      after(back, -19, _mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-97)))),
      _mm256_or_si256(after(back, -16, _mm256_cmpgt_epi8(_mm256_set1_epi8(-112), bytes)),
                      after(back, -12, _mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-113)))));

  // ASCII bytes that the plain set leaves out; it says nothing of bytes from
  // 80 up.
  const uint32_t unplain_ascii =
      ~high & left_out_by_entries(bytes, entries_of(nibble_table(plain.by_low_nibble), bytes));

  StepMasks masks;
  masks.continuations = continuations;
  masks.starts = ~continuations;
  masks.tail = (leads & 0x80000000u) | (three_up & 0xC0000000u) | (four_up & 0xE0000000u);
  masks.faults = unplain_ascii | bad_leads | stray;
  masks.faults_after = missing | bits(bad_second);
  masks.ends_of_four = continuations & four_back;
  return masks;
}

// Where the stop text may begin among the step's bytes: its first three
// bytes in place (fewer when it is shorter), as far as the step shows them.
// A comparison decides.
[[STEP_TARGET]] inline uint32_t stop_text_starts(__m256i bytes, Utf8RunStop stop) {
  uint32_t starts = ~0u;
  for (size_t k = 0; k < stop.length && k < 3; ++k) {
    uint32_t here =
        bits(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(stop.text[k]))));
    // Byte k of a text that begins in the last k bytes is past the step.
    starts &= here >> k | ~(~0u >> k);
  }
  return starts;
}

// The value of the character that each of the step's bytes ends, taken as
// the last byte of a character of two or three bytes: six bits of it, six
// of the byte before, and four of the one before that where that is a lead
// from E0 to EF. Sixteen bits a byte: low holds those of bytes 0-7 and
// 16-23, high of 8-15 and 24-31, as the unpacks keep each 128-bit half
// apart. A character of four bytes with the lead F0 (planes 1 to 3) has
// the same twelve low bits, and its bits from 12 up in plane_low and
// plane_high, in the same order: six bits of the byte two before.
struct ShortValues {
  __m256i low, high;
  __m256i plane_low, plane_high;
  __m256i after_f0; // bytes three after an F0
};

[[STEP_TARGET]] inline ShortValues short_character_values(__m256i bytes) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i six_bits = _mm256_set1_epi8(0x3F);
  const __m256i last = _mm256_and_si256(bytes, six_bits);
  const __m256i middle = _mm256_and_si256(shifted_in<1>(bytes), six_bits);
  // E0 to EF less E0 is their four bits; a byte below E0 gives 0. (From F0
  // up, two bytes back is never the lead of a character that ends here.)
  const __m256i first =
      _mm256_subs_epu8(shifted_in<2>(bytes), _mm256_set1_epi8(static_cast<char>(0xE0)));
  // last + 64 * middle + 4096 * first.
  const __m256i weights = _mm256_set1_epi16(0x4001);
  ShortValues values;
  values.low = _mm256_or_si256(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(last, middle), weights),
                               _mm256_slli_epi16(_mm256_unpacklo_epi8(first, zero), 12));
  values.high = _mm256_or_si256(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(last, middle), weights),
                                _mm256_slli_epi16(_mm256_unpackhi_epi8(first, zero), 12));
  // Two bytes back is a continuation byte where a character of four bytes
  // ends, so first is 0 there.
  values.after_f0 = _mm256_cmpeq_epi8(shifted_in<3>(bytes), _mm256_set1_epi8(-16));
  const __m256i plane =
      _mm256_and_si256(_mm256_and_si256(shifted_in<2>(bytes), six_bits), values.after_f0);
  values.plane_low = _mm256_unpacklo_epi8(plane, zero);
  values.plane_high = _mm256_unpackhi_epi8(plane, zero);
  return values;
}

// What the lookups find at the characters that end in a step: bits for the
// bytes at which they end, and for the other byte of each pair (2j, 2j + 1)
// that holds one.
struct ShortCharacters {
  uint32_t known_printable; // the set already knows them printable
  uint32_t stops;           // they are the stop character
};

// The lookups for the pairs of bytes 2j and 2j + 1 in values and planes
// (sixteen-bit values and their bits from 12 up, two a 32-bit lane): of the
// value of the one that odd_ends marks (all ones in its half of the lane),
// else of the other. Two bytes that end characters are never next to each
// other. A value is below 40000, within the set, whatever the bytes.
struct PairAnswers {
  __m256i known_printable, stops;
};

[[STEP_TARGET]] inline __m256i chosen_of_pair(__m256i sixteen_bits, __m256i odd) {
  return _mm256_blendv_epi8(_mm256_and_si256(sixteen_bits, _mm256_set1_epi32(0xFFFF)),
                            _mm256_srli_epi32(sixteen_bits, 16), odd);
}

[[STEP_TARGET]] inline PairAnswers pair_answers(__m256i values, __m256i planes, __m256i odd_ends,
                                                const int *words, __m256i stop_value) {
  const __m256i odd = _mm256_srai_epi32(odd_ends, 31);
  const __m256i chosen = _mm256_or_si256(chosen_of_pair(values, odd),
                                         _mm256_slli_epi32(chosen_of_pair(planes, odd), 12));
  // The set's two bits for the value, known and printable, as
  // set_holds_printable reads them.
  using namespace printable_sets;
  static_assert(characters_per_word == 16, "a word's index is the value shifted by 4");
  const __m256i answers = _mm256_srlv_epi32(
      _mm256_i32gather_epi32(words, _mm256_srli_epi32(chosen, 4), 4),
      _mm256_slli_epi32(_mm256_and_si256(chosen, _mm256_set1_epi32(characters_per_word - 1)), 1));
  const __m256i both = _mm256_set1_epi32(known_bit | printable_bit);
  return {_mm256_cmpeq_epi32(_mm256_and_si256(answers, both), both),
          _mm256_cmpeq_epi32(chosen, stop_value)};
}

// The lookups for the characters that end at ends (a bit each, at their
// last bytes) in the step's bytes, fours among them where they end
// characters of four bytes. stop_value is the stop text's character where
// that is the whole text and has two or three bytes, else a value that no
// lane holds. A character of four bytes above plane 3 is outside the set: the
// lookups find nothing for it.
[[STEP_TARGET]] inline ShortCharacters short_characters(__m256i bytes, uint32_t ends,
                                                        uint32_t fours, const PrintableSet &set,
                                                        int stop_value) {
  ShortValues values = short_character_values(bytes);
  // ends as all ones in the bytes they mark, then in sixteen-bit lanes in
  // the order of the values.
  const __m256i bit_of_byte =
      _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                       32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i spread =
      _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(ends)),
                          _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                           2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
  const __m256i end_bytes = _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit_of_byte), bit_of_byte);
  const int *words = reinterpret_cast<const int *>(set.words);
  const __m256i stop = _mm256_set1_epi32(stop_value);
  PairAnswers low = pair_answers(values.low, values.plane_low,
                                 _mm256_unpacklo_epi8(end_bytes, end_bytes), words, stop);
  PairAnswers high = pair_answers(values.high, values.plane_high,
                                  _mm256_unpackhi_epi8(end_bytes, end_bytes), words, stop);
  const uint32_t beyond_planes = fours & ~bits(values.after_f0);
  // The packs put the pairs back in the order of the bytes.
  return {bits(_mm256_packs_epi32(low.known_printable, high.known_printable)) & ~beyond_planes,
          bits(_mm256_packs_epi32(low.stops, high.stops)) & ~fours};
}

// Stores at values[k] what short_character_values finds for byte k, where k
// ends a character of two or three bytes.
[[STEP_TARGET]] inline void store_short_character_values(__m256i bytes, uint16_t *values) {
  ShortValues found = short_character_values(bytes);
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(values),
                      _mm256_permute2x128_si256(found.low, found.high, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(values + 16),
                      _mm256_permute2x128_si256(found.low, found.high, 0x31));
}

// The character that starts at the highest of starts below or at bit.
[[STEP_TARGET]] inline unsigned start_at_or_before(uint32_t starts, unsigned bit) {
  uint32_t candidates = bit >= 31 ? starts : starts & ((2u << bit) - 1);
  return candidates == 0 ? 0 : 31 - __builtin_clz(candidates);
}

[[STEP_TARGET]] inline uint32_t bits_below(unsigned count) {
  return count >= 32 ? ~0u : (1u << count) - 1;
}

} // namespace

[[gnu::target("avx2,bmi")]] const unsigned char *
utf8_vector_run_end(const unsigned char *at, const unsigned char *last, const AsciiNibbleSet &plain,
                    PrintableSet &set, Utf8RunStop stop) {
  using namespace utf8_vector_runs;
  // A stop text that is one character of two or three bytes is found by its
  // value, with the lookups; any other by its bytes. -1 is no value.
  int stop_value = -1;
  char32_t stop_character;
  if (stop.length == 2 || stop.length == 3) {
    if (decode_utf8_char(&stop_character, stop.text, stop.length) == stop.length)
      stop_value = static_cast<int>(stop_character);
  }
  const bool stop_by_bytes = stop.length != 0 && stop_value < 0;
  while (static_cast<size_t>(last - at) >= reach) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    StepMasks masks = masks_of_step(bytes, plain);
    // The characters that end within the step; one that goes on past it is
    // the next step's first.
    unsigned whole = masks.tail != 0 ? __builtin_ctz(masks.tail) : step_size;
    unsigned taken = whole;
    uint32_t faults = (masks.faults | masks.faults_after >> 1) & bits_below(whole);
    if (faults != 0)
      taken = start_at_or_before(masks.starts, __builtin_ctz(faults));
    // Last bytes of characters of two bytes or more: continuation bytes that
    // no continuation byte follows.
    uint32_t ends = masks.continuations & ~(masks.continuations >> 1) & bits_below(taken);
    uint32_t stop_ends = 0;
    if (ends != 0) {
      ShortCharacters found = short_characters(bytes, ends, masks.ends_of_four, set, stop_value);
      stop_ends = found.stops & ends;
      ends &= ~found.known_printable;
    }
    if (ends != 0) {
      uint16_t values[step_size];
      store_short_character_values(bytes, values);
      for (; ends != 0; ends &= ends - 1) {
        unsigned end = __builtin_ctz(ends);
        char32_t c = values[end];
        // Well formed, as the step has found: the decoder takes all four
        // bytes.
        if (masks.ends_of_four >> end & 1)
          decode_utf8_char(&c, at + end - 3, 4);
        // The set's answer in one read where it knows the character
        // printable; else it finds the answer.
        if (!set_holds_printable(set, c)) {
          taken = start_at_or_before(masks.starts, end);
          break;
        }
      }
    }
    stop_ends &= bits_below(taken);
    if (stop_ends != 0)
      taken = start_at_or_before(masks.starts, __builtin_ctz(stop_ends));
    uint32_t stops = 0;
    if (stop_by_bytes)
      stops = stop_text_starts(bytes, stop) & masks.starts & bits_below(taken);
    for (; stops != 0; stops &= stops - 1) {
      const unsigned char *character = at + __builtin_ctz(stops);
      if (stop.length <= static_cast<size_t>(last - character) &&
          memcmp(character, stop.text, stop.length) == 0) {
        taken = static_cast<unsigned>(character - at);
        break;
      }
    }
    at += taken;
    if (taken != whole)
      return at;
  }
  return at;
}

// The continuation bytes (top two bits 10) among thirty-two bytes.
[[STEP_TARGET]] inline uint32_t continuation_bytes(__m256i bytes) {
  return bits(bytes) & ~bits(_mm256_add_epi8(bytes, bytes));
}

[[gnu::target("avx2,bmi")]] const unsigned char *
lone_bytes_end(const unsigned char *at, const unsigned char *last, const unsigned char *end,
               const ByteNibbleSet &members, TakenCharacters &taken) {
  const __m256i below_80 = nibble_table(members.by_low_nibble[0]);
  const __m256i from_80 = nibble_table(members.by_low_nibble[1]);
  using lone_byte_steps::read_past_step;
  static_assert(lone_byte_steps::reach == step_size);
  // at may be past last, where a character taken whole ended.
  while (at < last && static_cast<size_t>(last - at) >= step_size &&
         static_cast<size_t>(end - at) >= step_size + read_past_step) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    const uint32_t left_out = left_out_of_byte_set(bytes, below_80, from_80);
    // The top bits of each byte: 11 for a lead from C0 up, 111 from E0 up,
    // 1111 from F0 up.
    const __m256i twice = _mm256_add_epi8(bytes, bytes);
    const __m256i four_times = _mm256_add_epi8(twice, twice);
    const uint32_t leads = bits(bytes) & bits(twice);
    const uint32_t from_e0 = leads & bits(four_times);
    const uint32_t from_f0 = from_e0 & bits(_mm256_add_epi8(four_times, four_times));
    // Bit k: byte k is a continuation byte, for the bytes 0 to 34.
    const uint64_t continuations =
        continuation_bytes(bytes) | uint64_t{continuation_bytes(_mm256_loadu_si256(
                                        reinterpret_cast<const __m256i *>(at + read_past_step)))}
                                        << read_past_step;
    const uint32_t first_after = static_cast<uint32_t>(continuations >> 1);
    const uint32_t second_after = static_cast<uint32_t>(continuations >> 2);
    const uint32_t third_after = static_cast<uint32_t>(continuations >> 3);
    const uint32_t long_starts =
        leads & first_after & (~from_e0 | second_after) & (~from_f0 | third_after);
    // The characters of two and three bytes, which the step takes itself;
    // C0 and C1 begin only invalid sequences, bytes alone.
    const uint32_t c0_c1 = bits(
        _mm256_cmpeq_epi8(_mm256_and_si256(bytes, _mm256_set1_epi8(-2)), _mm256_set1_epi8(-64)));
    const uint32_t characters = long_starts & ~from_f0 & ~c0_c1;
    const uint32_t ends = left_out | (long_starts & from_f0);
    const unsigned stop = ends != 0 ? __builtin_ctz(ends) : step_size;
    for (uint32_t starts = characters & bits_below(stop); starts != 0; starts &= starts - 1) {
      const unsigned char *character = at + __builtin_ctz(starts);
      char32_t c = 0;
      size_t length = decode_utf8_char(&c, character, 3);
      // An overlong form or a surrogate: bytes alone.
      if (length == utf8_decoding::invalid)
        continue;
      // One whose later bytes are left out, or past the step, where the set
      // is not looked at, ends the step.
      if (static_cast<size_t>(character - at) + length > stop ||
          !take_character(character, end, length, c, taken, true))
        return character;
    }
    if (stop != step_size)
      return at + stop;
    at += step_size;
  }
  return at;
}

#undef STEP_TARGET
