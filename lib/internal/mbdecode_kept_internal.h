// The C library decoder's answers kept for a stateless multibyte locale that
// is not UTF-8 (Shift_JIS, GB18030, EUC-JP, Big5 and their kind): for every
// string of one byte and of two, what mbrtoc32 makes of it from the initial
// state (a character of one or two bytes and whether iswprint calls it
// printable, an invalid sequence, or one that wants more bytes) in four bits,
// found a lead byte's row at a time on first use. A row costs 128 bytes, a
// locale 32 KiB, in the pages of its printability set's number.
//
//   KeptDecoderAnswers *kept = kept_decoder_answers_of(*set);
//   unsigned answer = kept ? kept_answer(*kept, *set, bytes, count) : ...;
#ifndef STAVEL_MBDECODE_KEPT_INTERNAL_H
#define STAVEL_MBDECODE_KEPT_INTERNAL_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "mbdecode_internal.h"

namespace kept_decoding {

// An answer: its kind, with printable_bit set for a printable character.
// Zero is no answer: not found yet.
constexpr unsigned printable_bit = 1;
constexpr unsigned one_byte = 2;   // a character of the first byte alone (NUL too)
constexpr unsigned two_bytes = 4;  // a character of both bytes
constexpr unsigned invalid = 6;    // (size_t)-1
constexpr unsigned incomplete = 7; // (size_t)-2: the bytes begin a longer sequence
constexpr unsigned kind_mask = 6;

constexpr unsigned answers_per_word = 8;
constexpr unsigned row_words = 256 / answers_per_word;

} // namespace kept_decoding

// One locale's answers. Threads may share them: a row's words are the same
// whoever finds them.
struct KeptDecoderAnswers {
  // [lead][word of the second byte]: the answers for the two bytes.
  std::atomic<uint32_t> pairs[256][kept_decoding::row_words];
  // [word of the byte]: the answers for the byte as all that is given.
  std::atomic<uint32_t> alone[kept_decoding::row_words];
  // Whether the locale's encoding suits: 0 not asked yet, 1 no, 2 yes.
  std::atomic<int> fitness;
};

// The answers of the calling thread's LC_CTYPE locale, whose printability
// set is `set`: null when its encoding has shift states, where a string's
// meaning depends on what came before it. Only for a multibyte locale whose
// encoding is not UTF-8 and that is not "C" or "POSIX".
KeptDecoderAnswers *kept_decoder_answers_of(const PrintableSet &set);

// Finds the answers of the lead byte's row (and of the byte alone), and
// returns the one for second, or for the lead alone when second is -1.
unsigned find_kept_row(KeptDecoderAnswers &answers, const PrintableSet &set, unsigned char lead,
                       int second);

namespace kept_decoding {

// The answer at place `at` (a second byte, or a lone byte) of a word of a
// row's answers.
constexpr unsigned answer_in(uint32_t word, unsigned at) {
  return word >> (4 * (at % answers_per_word)) & 15;
}

} // namespace kept_decoding

// The kept answer for the two bytes, 0 while their row is not found.
[[gnu::always_inline]] inline unsigned kept_pair_answer(const KeptDecoderAnswers &answers,
                                                        unsigned lead, unsigned second) {
  using namespace kept_decoding;
  return answer_in(answers.pairs[lead][second / answers_per_word].load(std::memory_order_relaxed),
                   second);
}

// What mbrtoc32 answers, in the set's locale (the calling thread's), from the
// initial state for the count > 0 bytes at bytes, as far as their first two
// tell: a kind of kept_decoding with the printable bit. `incomplete` with
// more than two bytes given leaves the answer to the C library.
[[gnu::always_inline]] inline unsigned kept_answer(KeptDecoderAnswers &answers,
                                                   const PrintableSet &set,
                                                   const unsigned char *bytes, size_t count) {
  using namespace kept_decoding;
  unsigned lead = bytes[0];
  int second = count >= 2 ? bytes[1] : -1;
  unsigned answer =
      second >= 0
          ? kept_pair_answer(answers, lead, static_cast<unsigned>(second))
          : answer_in(answers.alone[lead / answers_per_word].load(std::memory_order_relaxed), lead);
  if (answer == 0)
    return find_kept_row(answers, set, static_cast<unsigned char>(lead), second);
  return answer;
}

#endif
