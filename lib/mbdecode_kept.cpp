// The decoder's answers kept per locale: each row asks the C library once
// for every second byte, through the same decoder as the walk that it spares.
#include "mbdecode_kept_internal.h"

#include <cstring>
#include <cwchar>
#include <cwctype>

#include "libc_internal.h"

namespace {

// A locale's answers sit at its printability set's number; constant-
// initialised, so that their pages stay untouched until a locale uses them.
constinit KeptDecoderAnswers kept_answer_store[printable_sets::set_count];

enum Fitness { not_asked, unfit, fit };

// The answer for the count bytes at bytes: one or two.
unsigned answer_of(const char *bytes, size_t count) {
  using namespace kept_decoding;
  char32_t decoded = 0;
  mbstate_t state;
  memset(&state, 0, sizeof state);
  size_t result = decode_multibyte_char_decided(&decoded, bytes, count, &state, false);
  unsigned printable = 0;
  if (result <= 2)
    printable = iswprint(static_cast<wint_t>(decoded)) != 0 ? printable_bit : 0;
  switch (result) {
  case 0:
  case 1:
    return one_byte | printable;
  case 2:
    return two_bytes | printable;
  case static_cast<size_t>(-2):
    return incomplete;
  default:
    return invalid;
  }
}

} // namespace

// The question is put to the C library as a fill is: an answer got while a
// setlocale changed the locale is not kept, and the pass goes without.
KeptDecoderAnswers *kept_decoder_answers_of(const PrintableSet &set) {
  KeptDecoderAnswers &answers = kept_answer_store[printable_set_number(set)];
  int fitness = answers.fitness.load(std::memory_order_relaxed);
  if (fitness == not_asked) {
    FillWitness witness = begin_fill(set);
    if (!witness.in_set_locale)
      return nullptr;
    fitness = libc_internals::encoding_has_shift_states() ? unfit : fit;
    if (!fill_stays(set, witness))
      return nullptr;
    answers.fitness.store(fitness, std::memory_order_relaxed);
  }
  return fitness == fit ? &answers : nullptr;
}

unsigned find_kept_row(KeptDecoderAnswers &answers, const PrintableSet &set, unsigned char lead,
                       int second) {
  using namespace kept_decoding;
  FillWitness witness = begin_fill(set);
  if (!witness.in_set_locale) {
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(second)};
    return answer_of(pair, second < 0 ? 1 : 2);
  }
  uint32_t found[row_words];
  for (unsigned word = 0; word < row_words; ++word) {
    uint32_t packed = 0;
    for (unsigned k = 0; k < answers_per_word; ++k) {
      const char pair[2] = {static_cast<char>(lead),
                            static_cast<char>(word * answers_per_word + k)};
      packed |= answer_of(pair, 2) << (4 * k);
    }
    found[word] = packed;
  }
  const char alone[1] = {static_cast<char>(lead)};
  unsigned lead_alone = answer_of(alone, 1);
  if (fill_stays(set, witness)) {
    for (unsigned word = 0; word < row_words; ++word)
      answers.pairs[lead][word].store(found[word], std::memory_order_relaxed);
    // Other rows' answers share the word: they are added, never replaced.
    answers.alone[lead / answers_per_word].fetch_or(lead_alone << (4 * (lead % answers_per_word)),
                                                    std::memory_order_relaxed);
  }
  if (second < 0)
    return lead_alone;
  return answer_in(found[second / answers_per_word], static_cast<unsigned>(second));
}
