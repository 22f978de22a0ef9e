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

// What one exact step found: the bytes it takes from `at`, and the bytes of
// the characters that end within its thirty-two (taken == whole: it took
// them all).
struct ExactStep {
  unsigned taken, whole;
};

// The stop text as the exact steps look for it: a character of two or
// three bytes by its value, with the lookups (-1: not so); any other by its
// bytes.
struct ExactStop {
  Utf8RunStop text;
  int value;
  bool by_bytes;
};

ExactStop exact_stop_of(Utf8RunStop stop) {
  int value = -1;
  char32_t character;
  if ((stop.length == 2 || stop.length == 3) &&
      decode_utf8_char(&character, stop.text, stop.length) == stop.length)
    value = static_cast<int>(character);
  return {stop, value, stop.length != 0 && value < 0};
}

// One step from `at`, a character's start with at least `reach` bytes
// before last: every character that ends within the step is judged exactly,
// the printability of each read from the set.
[[STEP_TARGET]] inline ExactStep exact_step(const unsigned char *at, const unsigned char *last,
                                            const AsciiNibbleSet &plain, PrintableSet &set,
                                            const ExactStop &stop) {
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
    ShortCharacters found = short_characters(bytes, ends, masks.ends_of_four, set, stop.value);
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
  if (stop.by_bytes)
    stops = stop_text_starts(bytes, stop.text) & masks.starts & bits_below(taken);
  for (; stops != 0; stops &= stops - 1) {
    const unsigned char *character = at + __builtin_ctz(stops);
    if (stop.text.length <= static_cast<size_t>(last - character) &&
        memcmp(character, stop.text.text, stop.text.length) == 0) {
      taken = static_cast<unsigned>(character - at);
      break;
    }
  }
  return {taken, whole};
}

// ---- Blocks vouched for at once ---------------------------------------------
//
// Most steps of text hold nothing that the run must stop at. A block of
// thirty-two bytes is vouched for by one test of the characters that end in
// it: the bytes are well-formed UTF-8 (the leads and continuation bytes in
// place, checked on bits, and the values that only some leads rule out by
// the tables themselves), the ASCII bytes plain, and every character
// printable by tables of sixteen-code-point sub-blocks in which the set
// knows every code point printable (a set's word of all ones). A block that
// the test does not vouch for goes to the exact step, which decides. The
// tables are made from the set as the run meets characters that they do not
// cover, and hold only what the set says, so that they can vouch for
// nothing that it does not.
//
// A character of two to four bytes is found in the tables by its pair, the
// two bytes before its last one: the lead of one of two bytes (and nothing
// before it), the lead and second byte of one of three, the second and
// third bytes of one of four (whose lead must be F0, planes 0 to 3).
// The pair names the character's 64 code points, and the last byte's bits 5
// and 4 its sub-block among them. Text keeps to few pairs, so a small cache
// of them, each with the four bits of its sub-blocks, covers most blocks;
// the leads of three bytes whose every character is printable (the CJK
// ideographs, of many pairs) have a table of their own.

// The byte before a pair's second one: nothing (0) for a lead of two bytes.
constexpr unsigned char pair_first(const unsigned char *at, size_t length) {
  return length == 2 ? 0 : at[length - 3];
}

// The pair's entry in the cache: what the block test works out, lane by
// lane, as the sum of the two bytes' low nibbles.
constexpr unsigned pair_entry(unsigned char first, unsigned char second) {
  return (first + second) % 16u;
}

// The cache of pairs: an entry holds its pair (second 0: none) and, in bit
// q of quarters, whether the set knows every code point of its sub-block q
// printable.
struct PairCache {
  alignas(16) unsigned char second[16];
  alignas(16) unsigned char first[16];
  alignas(16) unsigned char quarters[16];
};

// Where sub-block r (0-255) of a lead of three bytes (4,096 code points)
// lies in a table of rows: half h, entry k (the low nibble of the second
// byte), bit b. r's bits are those of the second byte (six) and the last
// byte's bits 5 and 4.
struct RowPlace {
  unsigned half, entry, bit;
};

constexpr RowPlace row_place(unsigned r) {
  return {r >> 7 & 1, r >> 2 & 0x0F, (r >> 6 & 1) << 2 | (r & 3)};
}

// Rows of the sub-blocks of a lead of three bytes, from word base of the set
// on.
struct Rows {
  alignas(16) unsigned char of[2][16];
};

void fill_rows(Rows &rows, const PrintableSet &set, unsigned base, unsigned from, unsigned to) {
  rows = {};
  for (unsigned r = from; r < to; ++r)
    if (set.words[base + r].load(std::memory_order_relaxed) == ~0u) {
      RowPlace place = row_place(r);
      rows.of[place.half][place.entry] |= static_cast<unsigned char>(1u << place.bit);
    }
}

bool rows_hold(const Rows &rows, unsigned r) {
  RowPlace place = row_place(r);
  return (rows.of[place.half][place.entry] >> place.bit & 1) != 0;
}

// A lead of three bytes gets rows of its own after this many of its pairs
// have been given entries of the cache (the syllables of Hangul spread over
// many pairs of few leads).
constexpr unsigned pairs_before_rows = 4;
constexpr unsigned lead_slots = 2, exact_slots = 2;

// The tables of the block test, and what the run may still spend on them.
struct BlockTables {
  PairCache pairs;
  alignas(16) unsigned char full_leads[16]; // FF: every character of lead E0 + n is printable
  Rows lead_rows[lead_slots];               // of the lead lead_of_rows[s]
  unsigned char lead_of_rows[lead_slots];   // 0: none
  unsigned next_lead_slot;
  unsigned char pairs_of_lead[16]; // entries given to pairs of lead E0 + n
  // The set's own words for the 64 characters of two bytes of a lead each,
  // where a sub-block of theirs is not wholly printable.
  alignas(16) unsigned char exact_two_byte[exact_slots][16];
  unsigned char exact_two_byte_lead[exact_slots]; // 0: none
  unsigned next_exact_slot;
  // The same for the 64 characters of three bytes of a lead and a second
  // byte each.
  alignas(16) unsigned char exact_three_byte[exact_slots][16];
  unsigned char exact_three_byte_lead[exact_slots], exact_three_byte_second[exact_slots];
  unsigned next_exact_three_slot;
  bool lead_judged[16];
  // The last two bytes of the stop text's first character, where that is
  // one of two to four bytes.
  bool has_stop;
  unsigned char stop_ends[2];
  unsigned builds_left, pages_left, covers_left, pairs_left;
};

// False when the stop text begins with something other than a whole
// character of two to four bytes: then no block is vouched for.
bool set_up_block_tables(BlockTables &tables, Utf8RunStop stop, size_t run_left) {
  tables = {};
  // Each build reads 256 words of the set and each page filled asks the C
  // library 256 times, so a run spends them in proportion to its length.
  tables.builds_left = static_cast<unsigned>(run_left / 256 < 32 ? run_left / 256 : 32);
  tables.pages_left = static_cast<unsigned>(run_left / 1024 < 256 ? run_left / 1024 : 256);
  // And each exact step's characters are looked at for them only so often.
  tables.covers_left = static_cast<unsigned>(run_left / 128 < 128 ? run_left / 128 : 128);
  // An entry of the cache reads four words.
  tables.pairs_left = static_cast<unsigned>(run_left / 64 < 1024 ? run_left / 64 : 1024);
  if (stop.length == 0)
    return true;
  char32_t c;
  size_t length = decode_utf8_char(&c, stop.text, stop.length);
  if (length < 2 || length > 4)
    return false;
  tables.has_stop = true;
  tables.stop_ends[0] = stop.text[length - 2];
  tables.stop_ends[1] = stop.text[length - 1];
  return true;
}

// Makes every page of lead E0 + n known, as far as the run may fill pages,
// and records whether each of its characters is printable.
void judge_lead(BlockTables &tables, PrintableSet &set, unsigned n) {
  using namespace printable_sets;
  tables.lead_judged[n] = true;
  constexpr unsigned page_words = page_size / characters_per_word;
  const unsigned base = n << 8;
  bool full = true;
  for (unsigned page = 0; page < 256 / page_words && full; ++page) {
    const unsigned first = base + page * page_words;
    if ((set.words[first].load(std::memory_order_relaxed) & 0xAAAAAAAAu) != 0xAAAAAAAAu) {
      if (tables.pages_left == 0)
        return;
      --tables.pages_left;
      find_printable_page(set, first * characters_per_word);
    }
    for (unsigned word = first; word < first + page_words; ++word)
      full &= set.words[word].load(std::memory_order_relaxed) == ~0u;
  }
  if (full)
    tables.full_leads[n] = 0xFF;
}

bool spend_build(BlockTables &tables) {
  if (tables.builds_left == 0)
    return false;
  --tables.builds_left;
  return true;
}

// The slot of lead among a kind's slots, or count where it has none.
template <unsigned count>
unsigned slot_of(const unsigned char (&leads)[count], unsigned char lead) {
  unsigned slot = 0;
  while (slot < count && leads[slot] != lead)
    ++slot;
  return slot;
}

// slot, or where it is count the next slot in turn, given to lead.
template <unsigned count>
unsigned given_slot(unsigned char (&leads)[count], unsigned &next, unsigned slot,
                    unsigned char lead) {
  if (slot == count) {
    slot = next;
    next = (slot + 1) % count;
    leads[slot] = lead;
  }
  return slot;
}

// The answers of the 64 characters from 64 * block on, as the set holds
// them: two bits each (printable, known), four to a byte.
void copy_exact_words(unsigned char *entries, const PrintableSet &set, unsigned block) {
  using namespace printable_sets;
  const unsigned first = block * 64 / characters_per_word;
  for (unsigned k = 0; k < 4; ++k) {
    uint32_t word = set.words[first + k].load(std::memory_order_relaxed);
    memcpy(entries + 4 * k, &word, sizeof word);
  }
}

// Whether the set's words in entries hold c known and printable.
bool exact_words_hold(const unsigned char *entries, char32_t c) {
  using namespace printable_sets;
  const unsigned offset = c % 64;
  const unsigned both = (known_bit | printable_bit) << (2 * (offset % 4));
  return (entries[offset / 4] & both) == both;
}

// The same for a character of two or three bytes at `at` whose sub-block
// is not wholly printable: a slot of the set's own words for its lead, or
// its lead and second byte.
void cover_exactly(BlockTables &tables, PrintableSet &set, const unsigned char *at, size_t length,
                   char32_t c) {
  if (length == 2) {
    unsigned slot = slot_of(tables.exact_two_byte_lead, at[0]);
    if ((slot < exact_slots && exact_words_hold(tables.exact_two_byte[slot], c)) ||
        !spend_build(tables))
      return;
    slot = given_slot(tables.exact_two_byte_lead, tables.next_exact_slot, slot, at[0]);
    copy_exact_words(tables.exact_two_byte[slot], set, c / 64);
    return;
  }
  unsigned slot = 0;
  while (slot < exact_slots && (tables.exact_three_byte_lead[slot] != at[0] ||
                                tables.exact_three_byte_second[slot] != at[1]))
    ++slot;
  if ((slot < exact_slots && exact_words_hold(tables.exact_three_byte[slot], c)) ||
      !spend_build(tables))
    return;
  slot = given_slot(tables.exact_three_byte_lead, tables.next_exact_three_slot, slot, at[0]);
  tables.exact_three_byte_second[slot] = at[1];
  copy_exact_words(tables.exact_three_byte[slot], set, c / 64);
}

// Whether the cache holds the pair of the character c of length bytes at
// `at`, and c's sub-block printable.
bool pair_held(const PairCache &pairs, const unsigned char *at, size_t length, char32_t c) {
  const unsigned char first = pair_first(at, length), second = at[length - 2];
  const unsigned entry = pair_entry(first, second);
  return pairs.second[entry] == second && pairs.first[entry] == first &&
         (pairs.quarters[entry] >> (c / 16 % 4) & 1) != 0;
}

// Gives the pair of that character its entry, over whatever the entry held.
void hold_pair(PairCache &pairs, const PrintableSet &set, const unsigned char *at, size_t length,
               char32_t c) {
  using namespace printable_sets;
  static_assert(characters_per_word == 16, "a word is a sub-block");
  const unsigned char first = pair_first(at, length), second = at[length - 2];
  const unsigned entry = pair_entry(first, second);
  unsigned quarters = 0;
  for (unsigned q = 0; q < 4; ++q)
    if (set.words[c / 64 * 4 + q].load(std::memory_order_relaxed) == ~0u)
      quarters |= 1u << q;
  pairs.second[entry] = second;
  pairs.first[entry] = first;
  pairs.quarters[entry] = static_cast<unsigned char>(quarters);
}

// Brings the tables up to the character c of length bytes at `at`, which
// the exact step found printable: where its sub-block is wholly printable
// and the tables do not cover it yet, its lead of three bytes is judged
// whole or its pair given an entry of the cache; a character of two or
// three bytes in a sub-block that is not goes to the exact slots.
void cover_character(BlockTables &tables, PrintableSet &set, const unsigned char *at, size_t length,
                     char32_t c) {
  using namespace printable_sets;
  if (c >= kept_below)
    return;
  if (set.words[c / characters_per_word].load(std::memory_order_relaxed) != ~0u) {
    if (length <= 3)
      cover_exactly(tables, set, at, length, c);
    return;
  }
  // E0 and ED begin overlong forms and surrogates too, with the second bytes
  // below A0 and from A0 up, which the block test leaves to the tables to
  // rule out: they are never whole leads, and their rows leave those out.
  const bool whole_lead = length == 3 && at[0] != 0xE0 && at[0] != 0xED;
  if (whole_lead) {
    const unsigned n = at[0] & 0x0F;
    if (tables.full_leads[n] != 0)
      return;
    if (!tables.lead_judged[n] && spend_build(tables)) {
      judge_lead(tables, set, n);
      if (tables.full_leads[n] != 0)
        return;
    }
  }
  // Four bytes: only of lead F0, as the block test takes them.
  if ((length == 4 && at[0] != 0xF0) || pair_held(tables.pairs, at, length, c))
    return;
  if (length == 3) {
    const unsigned n = at[0] & 0x0F, r = c / characters_per_word % 256;
    unsigned slot = slot_of(tables.lead_of_rows, at[0]);
    if (slot < lead_slots && rows_hold(tables.lead_rows[slot], r))
      return;
    if (tables.pairs_of_lead[n] >= pairs_before_rows) {
      if (spend_build(tables)) {
        slot = given_slot(tables.lead_of_rows, tables.next_lead_slot, slot, at[0]);
        // The sub-blocks of the second bytes from A0 up are rows 128 on.
        fill_rows(tables.lead_rows[slot], set, n << 8, at[0] == 0xE0 ? 128 : 0,
                  at[0] == 0xED ? 128 : 256);
      }
      return;
    }
    ++tables.pairs_of_lead[n];
  }
  if (tables.pairs_left == 0)
    return;
  --tables.pairs_left;
  hold_pair(tables.pairs, set, at, length, c);
}

// Covers the characters of two bytes or more from `at` to end, all of them
// taken by an exact step.
void cover_characters(BlockTables &tables, PrintableSet &set, const unsigned char *at,
                      const unsigned char *end) {
  while (at < end && (tables.builds_left != 0 || tables.pairs_left != 0)) {
    char32_t c = 0;
    size_t length = decode_utf8_char(&c, at, static_cast<size_t>(end - at));
    if (length > 4 || length == 0)
      return;
    if (length > 1)
      cover_character(tables, set, at, length, c);
    at += length;
  }
}

// A nibble table of sixteen given bytes in both halves.
template <typename... Bytes> [[STEP_TARGET]] inline __m256i table_of(Bytes... bytes) {
  static_assert(sizeof...(bytes) == 16);
  return _mm256_setr_epi8(static_cast<char>(bytes)..., static_cast<char>(bytes)...);
}

[[STEP_TARGET]] inline __m256i loaded(const unsigned char *at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
}

[[STEP_TARGET]] inline __m256i row_table(const unsigned char *entries) {
  return nibble_table(entries);
}

// The rows of the lanes for table rows: the entry of the low nibble of the
// byte before (low), in the half that its bit 5 (bit 7 of high_half) chooses.
[[STEP_TARGET]] inline __m256i rows_of(const Rows &rows, __m256i low, __m256i high_half) {
  return _mm256_blendv_epi8(_mm256_shuffle_epi8(row_table(rows.of[0]), low),
                            _mm256_shuffle_epi8(row_table(rows.of[1]), low), high_half);
}

// Whether the characters that end in the thirty-two bytes at `at` are all
// valid, printable and not the stop text's first character, and its ASCII
// bytes plain: the bytes from at - 2 to at + 31 are read, and those before
// `at` belong to characters that the run has taken or that end in the
// block. wanted holds, for bits 0 to 2, the continuation bytes that the
// leads of the block before want at the block's start (0 where `at` starts a
// character), and gets those of this block's leads for the block after.
//
// The bytes' structure is checked on bits: every lead of two to four bytes
// (by its top bits, C0 up, E0 up, F0 up) wants its continuation bytes, and
// the continuation bytes must be exactly those wanted, so that each belongs
// to one lead. What the lead's value rules out (C0 and C1, E0 and a second
// byte below A0, ED and one from A0, F0 below 90, F4 from 90 up, F5 up) no
// table lets through: the pairs and the exact slots hold only characters
// that the exact step has decoded, the whole leads of three bytes are never
// E0 or ED, whose rows leave out the second bytes that they rule out, and a
// lead from F1 up ends the test.
[[STEP_TARGET]] inline bool block_vouched(const unsigned char *at, __m256i plain_table,
                                          const BlockTables &tables, uint32_t &wanted) {
  const __m256i bytes = loaded(at);
  const __m256i before = loaded(at - 1);
  const __m256i two_before = loaded(at - 2);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
  const __m256i before_low = _mm256_and_si256(before, nibble);
  const __m256i from_c0 = _mm256_set1_epi8(-64);

  // The top bits of each byte, doubled in turn into bit 7: 10 for a
  // continuation byte, 11 for a lead from C0 up, 111 from E0 up, 1111 from F0
  // up; F0 itself apart, as the one lead of four bytes that the tables take.
  const __m256i twice = _mm256_add_epi8(bytes, bytes);
  const __m256i four_times = _mm256_add_epi8(twice, twice);
  const uint32_t from_80 = bits(bytes), second_bits = bits(twice);
  const uint32_t continuations = from_80 & ~second_bits;
  const uint32_t leads = from_80 & second_bits;
  const uint32_t from_e0 = leads & bits(four_times);
  const uint32_t from_f0 = from_e0 & bits(_mm256_add_epi8(four_times, four_times));
  const uint32_t from_f1 = from_f0 & ~bits(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(-16)));
  const uint32_t wants = leads << 1 | from_e0 << 2 | from_f0 << 3 | wanted;
  wanted = leads >> 31 | from_e0 >> 30 | from_f0 >> 29;
  // The last bytes of characters of two bytes or more: continuation bytes
  // that none follows, the last byte's as its lead wants (a continuation
  // byte after it that no lead wants fails the block after, or the exact
  // step).
  const uint32_t ends = continuations & ~(continuations >> 1 | wanted << 31);
  uint32_t faults = (wants ^ continuations) | from_f1;

  // ASCII bytes that the plain set leaves out: bit h of the entry of the low
  // nibble missing, for the high nibble h below 8. Every fault is a bit, so
  // that no vector is kept for the end of the test.
  const __m256i high_bit =
      _mm256_shuffle_epi8(table_of(1, 2, 4, 8, 16, 32, 64, 128, 0, 0, 0, 0, 0, 0, 0, 0), high);
  faults |=
      ~from_80 &
      bits(_mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(plain_table, bytes), high_bit),
                             _mm256_setzero_si256()));

  // Each lane's pair, as pair_first and pair_entry make it (the byte two
  // back only where the byte before is a continuation byte), looked up in
  // the cache; and the bit of the last byte's sub-block among the pair's
  // four, from its high nibble (8 to B).
  const __m256i first = _mm256_and_si256(two_before, _mm256_cmpgt_epi8(from_c0, before));
  const __m256i entry = _mm256_and_si256(_mm256_add_epi8(first, before), nibble);
  const __m256i quarter_bit =
      _mm256_shuffle_epi8(table_of(0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 0, 0, 0, 0), high);
  __m256i rows = _mm256_and_si256(
      _mm256_and_si256(
          _mm256_cmpeq_epi8(_mm256_shuffle_epi8(row_table(tables.pairs.second), entry), before),
          _mm256_cmpeq_epi8(_mm256_shuffle_epi8(row_table(tables.pairs.first), entry), first)),
      _mm256_cmpeq_epi8(
          _mm256_and_si256(_mm256_shuffle_epi8(row_table(tables.pairs.quarters), entry),
                           quarter_bit),
          quarter_bit));
  // The whole leads are looked up with the lead's place in its range, which
  // sets bit 7 of the index (a zero entry) in every lane where the byte two
  // back is not such a lead.
  rows = _mm256_or_si256(
      rows, _mm256_shuffle_epi8(row_table(tables.full_leads),
                                _mm256_adds_epu8(_mm256_sub_epi8(two_before, _mm256_set1_epi8(-32)),
                                                 _mm256_set1_epi8(0x70))));
  // The leads of three bytes with rows of their own: the sub-block's bit,
  // in the row of the second byte's low nibble, is the one of the last
  // byte's bits 5 and 4 and the second byte's bit 4.
  if ((tables.lead_of_rows[0] | tables.lead_of_rows[1]) != 0) {
    static_assert(lead_slots == 2);
    const __m256i high_half = _mm256_slli_epi16(before, 2);
    const __m256i place = _mm256_shuffle_epi8(
        table_of(1, 2, 4, 8, 16, 32, 64, 128, 0, 0, 0, 0, 0, 0, 0, 0),
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(before, 2), _mm256_set1_epi8(4)),
                        _mm256_and_si256(high, _mm256_set1_epi8(3))));
    __m256i row_bits = _mm256_setzero_si256();
    for (unsigned slot = 0; slot < lead_slots; ++slot)
      if (tables.lead_of_rows[slot] != 0)
        row_bits = _mm256_or_si256(
            row_bits,
            _mm256_and_si256(_mm256_cmpeq_epi8(two_before, _mm256_set1_epi8(static_cast<char>(
                                                               tables.lead_of_rows[slot]))),
                             rows_of(tables.lead_rows[slot], before_low, high_half)));
    rows = _mm256_or_si256(rows, _mm256_cmpeq_epi8(_mm256_and_si256(row_bits, place), place));
  }
  // Characters of two bytes of the exact slots' leads whose answer the
  // set's words hold known and printable: their lanes all ones.
  if ((tables.exact_two_byte_lead[0] | tables.exact_two_byte_lead[1] |
       tables.exact_three_byte_lead[0] | tables.exact_three_byte_lead[1]) != 0) {
    static_assert(exact_slots == 2);
    const __m256i quarter = _mm256_and_si256(_mm256_srli_epi16(bytes, 2), nibble);
    const __m256i both = _mm256_shuffle_epi8(
        table_of(3, 12, 48, 192, 3, 12, 48, 192, 3, 12, 48, 192, 3, 12, 48, 192),
        _mm256_and_si256(bytes, nibble));
    for (unsigned slot = 0; slot < exact_slots; ++slot) {
      const __m256i answers = _mm256_shuffle_epi8(row_table(tables.exact_two_byte[slot]), quarter);
      rows = _mm256_or_si256(
          rows, _mm256_and_si256(_mm256_cmpeq_epi8(before, _mm256_set1_epi8(static_cast<char>(
                                                               tables.exact_two_byte_lead[slot]))),
                                 _mm256_cmpeq_epi8(_mm256_and_si256(answers, both), both)));
    }
    for (unsigned slot = 0; slot < exact_slots; ++slot) {
      if (tables.exact_three_byte_lead[slot] == 0)
        continue;
      const __m256i answers =
          _mm256_shuffle_epi8(row_table(tables.exact_three_byte[slot]), quarter);
      rows = _mm256_or_si256(
          rows, _mm256_and_si256(
                    _mm256_and_si256(
                        _mm256_cmpeq_epi8(two_before, _mm256_set1_epi8(static_cast<char>(
                                                          tables.exact_three_byte_lead[slot]))),
                        _mm256_cmpeq_epi8(before, _mm256_set1_epi8(static_cast<char>(
                                                      tables.exact_three_byte_second[slot])))),
                    _mm256_cmpeq_epi8(_mm256_and_si256(answers, both), both)));
    }
  }
  faults |= ends & ~bits(rows);

  // Where the stop text's first character may end: its last two bytes.
  if (tables.has_stop)
    faults |= bits(_mm256_and_si256(
        _mm256_cmpeq_epi8(before, _mm256_set1_epi8(static_cast<char>(tables.stop_ends[0]))),
        _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(tables.stop_ends[1])))));
  return faults == 0;
}

// Where the characters that end before `at` end, the blocks before it
// vouched for: at, or the last of the three bytes before it that is not a
// continuation byte where it is one from 80 up that no character of at most
// that many bytes starts (a lead whose character goes on at `at`, or one
// that starts none, which only a block that is not vouched for follows).
inline const unsigned char *start_of_character_at(const unsigned char *at) {
  for (unsigned back = 1; back <= 3; ++back) {
    unsigned byte = at[-static_cast<int>(back)];
    if ((byte & 0xC0) == 0x80)
      continue;
    unsigned length = utf8_decoding::sequence_lengths.of[byte];
    return byte >= 0x80 && (length == 0 || length > back) ? at - back : at;
  }
  return at;
}

} // namespace

namespace {

// Where up to count exact steps from `at` end, and whether one of them
// stopped before the end of its characters. Out of line, with the stop
// text's form worked out in it, so that the loop of exact steps keeps its
// registers to itself.
struct ExactSteps {
  const unsigned char *at;
  bool stopped;
};

[[gnu::target("avx2,bmi"), gnu::noinline, gnu::aligned(64)]] ExactSteps
exact_steps(const unsigned char *at, const unsigned char *last, const AsciiNibbleSet &plain,
            PrintableSet &set, Utf8RunStop stop, unsigned count) {
  const ExactStop exact = exact_stop_of(stop);
  while (static_cast<size_t>(last - at) >= utf8_vector_runs::reach) {
    ExactStep step = exact_step(at, last, plain, set, exact);
    at += step.taken;
    if (step.taken != step.whole)
      return {at, true};
    if (--count == 0)
      break;
  }
  return {at, false};
}

} // namespace

[[gnu::target("avx2,bmi")]] const unsigned char *
utf8_vector_run_end(const unsigned char *at, const unsigned char *last, const AsciiNibbleSet &plain,
                    PrintableSet &set, Utf8RunStop stop) {
  using namespace utf8_vector_runs;
  BlockTables tables;
  if (!set_up_block_tables(tables, stop, static_cast<size_t>(last - at)))
    return exact_steps(at, last, plain, set, stop, ~0u).at;
  const __m256i plain_table = nibble_table(plain.by_low_nibble);
  // Where blocks keep failing at once (text with characters that the tables
  // cannot cover), the exact steps go on alone for a while, up to eight
  // steps between tries; and where most tests fail, as in text with a
  // character in nearly every block that a sub-block does not vouch for, a
  // failed test and the exact step after it cost more than the exact step
  // alone, so the exact steps go on alone for much longer.
  unsigned exact_count = 1, backoff = 1;
  unsigned tests = 0, failures = 0;
  constexpr unsigned tests_judged = 64, steps_alone = 512;
  while (static_cast<size_t>(last - at) >= reach) {
    const unsigned char *block = at;
    uint32_t wanted = 0;
    while (static_cast<size_t>(last - block) > step_size &&
           block_vouched(block, plain_table, tables, wanted))
      block += step_size;
    const unsigned passed = static_cast<unsigned>(block - at) / step_size;
    tests += passed + 1;
    ++failures;
    exact_count = 1;
    if (passed != 0) {
      backoff = 1;
      at = start_of_character_at(block);
      if (static_cast<size_t>(last - at) < reach)
        break;
    } else {
      exact_count += backoff;
      backoff = backoff < 8 ? 2 * backoff : 8;
    }
    if (tests >= tests_judged) {
      if (2 * failures > tests)
        exact_count = steps_alone;
      tests = failures = 0;
    }
    ExactSteps steps = exact_steps(at, last, plain, set, stop, exact_count);
    if (steps.stopped)
      return steps.at;
    // The characters of the first step, which the failed test met.
    if ((tables.builds_left != 0 || tables.pairs_left != 0) && tables.covers_left != 0) {
      --tables.covers_left;
      cover_characters(tables, set, at,
                       static_cast<size_t>(steps.at - at) > step_size ? at + step_size : steps.at);
    }
    at = steps.at;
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
