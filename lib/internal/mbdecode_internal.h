// The multibyte decoding module's private parts, for the quoting engine and
// the module's tests: a UTF-8 decoder of its own that answers exactly as the
// C library's mbrtoc32 does in a UTF-8 locale, and iswprint's answers kept
// per LC_CTYPE locale, a bit per character.
//
//   char32_t c;
//   size_t n = decode_utf8_char(&c, p, end - p);
//   PrintableSet *set = printable_set_of_current_locale();
//   bool printable = set ? set_holds_printable(*set, c) : iswprint(c) != 0;
#ifndef STAVEL_MBDECODE_INTERNAL_H
#define STAVEL_MBDECODE_INTERNAL_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <sys/types.h>
#include <uchar.h>

#include "localeinfo_internal.h"

namespace utf8_decoding {

constexpr size_t invalid = static_cast<size_t>(-1);
constexpr size_t cut_short = static_cast<size_t>(-2);

// The number of bytes of the sequence that a byte starts, as the C library
// reads UTF-8: its older forms of five and six bytes included, and 0 for a
// byte that starts none (a continuation byte, C0, C1, FE, FF).
struct SequenceLengths {
  unsigned char of[256];
};

constexpr SequenceLengths make_sequence_lengths() {
  SequenceLengths lengths{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned length = 0;
    if (byte < 0x80)
      length = 1;
    else if (byte >= 0xC2 && byte < 0xE0)
      length = 2;
    else if (byte >= 0xE0 && byte < 0xF0)
      length = 3;
    else if (byte >= 0xF0 && byte < 0xF8)
      length = 4;
    else if (byte >= 0xF8 && byte < 0xFC)
      length = 5;
    else if (byte >= 0xFC && byte < 0xFE)
      length = 6;
    lengths.of[byte] = static_cast<unsigned char>(length);
  }
  return lengths;
}

inline constexpr SequenceLengths sequence_lengths = make_sequence_lengths();

// The smallest value that needs a sequence of each length: a smaller one
// written that long is an overlong form, which is invalid.
inline constexpr char32_t shortest_form_minimum[7] = {0,       0,        0x80,     0x800,
                                                      0x10000, 0x200000, 0x4000000};

// A continuation byte (10xxxxxx) less its marker: 0 to 3F; anything else
// gives a value above 3F.
constexpr unsigned continuation_bits(unsigned char byte) { return byte ^ 0x80u; }

// The sequence at bytes is longer than the byte_count bytes given: cut short
// as long as every byte given continues it, else invalid. The C library
// judges a cut-short sequence by its continuation bytes alone, so an overlong
// or surrogate beginning still counts as cut short.
inline size_t judge_cut_short(const unsigned char *bytes, size_t byte_count) {
  for (size_t k = 1; k < byte_count; ++k)
    if (continuation_bits(bytes[k]) > 0x3F)
      return invalid;
  return cut_short;
}

// Five- and six-byte sequences: rare enough for a plain loop.
inline size_t decode_long_form(char32_t *char_out, const unsigned char *bytes, unsigned length) {
  char32_t value = bytes[0] & (0x7Fu >> length);
  unsigned spill = 0;
  for (unsigned k = 1; k < length; ++k) {
    unsigned bits = continuation_bits(bytes[k]);
    spill |= bits;
    value = value << 6 | (bits & 0x3F);
  }
  if (spill > 0x3F || value < shortest_form_minimum[length])
    return invalid;
  *char_out = value;
  return length;
}

} // namespace utf8_decoding

// Decodes the character at bytes (byte_count > 0 bytes available) as
// mbrtoc32 from an initial state does in a UTF-8 locale: 0 for NUL, the
// length 1 to 6 with the character stored, (size_t)-1 for an invalid
// sequence, (size_t)-2 for one cut short by the end of the bytes given.
// Nothing is stored unless a character is decoded; no byte at or beyond
// bytes[byte_count] is read.
[[gnu::always_inline]] inline size_t
decode_utf8_char(char32_t *char_out, const unsigned char *bytes, size_t byte_count) {
  using namespace utf8_decoding;
  unsigned lead = bytes[0];
  if (lead < 0x80) {
    *char_out = lead;
    return lead != 0;
  }
  unsigned length = sequence_lengths.of[lead];
  if (length == 0)
    return invalid;
  if (byte_count < length)
    return judge_cut_short(bytes, byte_count);
  // The bits of the continuation bytes are gathered first and checked once:
  // an invalid byte shows as a bit above the six in spill.
  unsigned second = continuation_bits(bytes[1]);
  char32_t value;
  unsigned spill;
  switch (length) {
  case 2:
    // C2 to DF cannot start an overlong form.
    if (second > 0x3F)
      return invalid;
    *char_out = (lead & 0x1F) << 6 | second;
    return 2;
  case 3: {
    unsigned third = continuation_bits(bytes[2]);
    spill = second | third;
    value = (lead & 0x0F) << 12 | (second & 0x3F) << 6 | (third & 0x3F);
    // Overlong below 800; UTF-16 surrogates D800 to DFFF are no characters.
    if (spill > 0x3F || value < shortest_form_minimum[3] || value - 0xD800 < 0x800)
      return invalid;
    *char_out = value;
    return 3;
  }
  case 4: {
    unsigned third = continuation_bits(bytes[2]);
    unsigned fourth = continuation_bits(bytes[3]);
    spill = second | third | fourth;
    value = (lead & 0x07) << 18 | (second & 0x3F) << 12 | (third & 0x3F) << 6 | (fourth & 0x3F);
    if (spill > 0x3F || value < shortest_form_minimum[4])
      return invalid;
    *char_out = value;
    return 4;
  }
  default:
    return decode_long_form(char_out, bytes, length);
  }
}

// ---- The C library's decoder, its fallback decided once ---------------------

// decode_multibyte_char with a state of the caller's own, for a walk over a
// string under one locale that has asked once whether the byte-wise
// fallback applies: bytes_are_characters is !locale_name_is_nontrivial of
// the LC_CTYPE name, the calling thread's (decode_multibyte_char asks the
// global locale's, through locale_is_nontrivial).
size_t decode_multibyte_char_decided(char32_t *char_out, const char *bytes, size_t byte_count,
                                     mbstate_t *state, bool bytes_are_characters);

// ---- Printability -----------------------------------------------------------

namespace printable_sets {

// Characters below this are kept; for those above (planes 4 to 16: tags,
// variation selectors, private use) iswprint is asked each time.
constexpr char32_t kept_below = 0x40000;
// Characters whose answers are found together, on the first use of one.
constexpr char32_t page_size = 256;
// Two bits a character: whether its answer is known, and the answer.
constexpr unsigned characters_per_word = 16;
constexpr unsigned word_count = kept_below / characters_per_word;
constexpr uint32_t known_bit = 2, printable_bit = 1;
// Room for the LC_CTYPE locale's name and its NUL; a set is kept only for a
// locale whose name fits.
constexpr unsigned name_capacity = 128;
// The same for the name of its character set.
constexpr unsigned charset_capacity = 64;
// Few programs use more LC_CTYPE locales than this; those beyond it go
// without a set.
constexpr unsigned set_count = 4;

// The process whose thread is claiming a free set at the moment, 0 for none
// (mbdecode.cpp says how it is taken); the tests hold it as a thread would.
extern std::atomic<pid_t> claim_holder;

} // namespace printable_sets

// iswprint's answers in one LC_CTYPE locale, found a page at a time on first
// use and kept with a bit that says they are known, so that each answer is
// one read. Threads may share a set: a page's words are the same whoever
// finds them, and each word holds its own known bits.
struct PrintableSet {
  std::atomic<uint32_t> words[printable_sets::word_count];
  // Which locale the set is for. Written once, before state says so.
  std::atomic<int> state;
  const void *class_table = nullptr;
  char locale_name[printable_sets::name_capacity] = {};
  char charset_name[printable_sets::charset_capacity] = {};
};

// The set of the calling thread's current LC_CTYPE locale. Null when there is
// none to be had (every set is taken by other locales, the locale's names
// are too long, or another thread is claiming a set at the moment); then ask
// iswprint. Never waits. A set is never handed to another locale, so one
// that a caller holds stays right for the locale it was got in.
PrintableSet *printable_set_of_current_locale();

// The same for the locale read as thread_ctype_identity(), by a caller that
// has read it already.
PrintableSet *printable_set_of_locale(const CtypeIdentity &locale);

// Whether the calling thread's LC_CTYPE locale is still the one read.
bool ctype_locale_is(const CtypeIdentity &locale);

// What a fill of a set's answers (or of the answers kept beside them) saw of
// the locale when it began: whether the calling thread was in the set's
// locale, and what it needs to tell, when the fill ends, whether a setlocale
// came in between. A fill that does not begin in the set's locale asks the C
// library for the one answer that it needs and keeps nothing.
struct FillWitness {
  bool in_set_locale;
  bool on_global_locale;
  int changes;
};

FillWitness begin_fill(const PrintableSet &set);

// Whether the answers found since begin_fill are all the set's locale's, so
// that they may be kept.
bool fill_stays(const PrintableSet &set, const FillWitness &witness);

// Finds the answers of the page that holds c, and returns c's.
bool find_printable_page(PrintableSet &set, char32_t c);

// Which of the sets this is, 0 to set_count - 1: the same for as long as the
// process runs, so that what else is kept for a locale can be found by it.
unsigned printable_set_number(const PrintableSet &set);

// iswprint(c) != 0 in the set's locale, which must be the calling thread's.
[[gnu::always_inline]] inline bool set_holds_printable(PrintableSet &set, char32_t c) {
  using namespace printable_sets;
  if (c >= kept_below)
    return iswprint(static_cast<wint_t>(c)) != 0;
  uint32_t answer = set.words[c / characters_per_word].load(std::memory_order_relaxed) >>
                    (2 * (c % characters_per_word));
  if (!(answer & known_bit))
    return find_printable_page(set, c);
  return answer & printable_bit;
}

#endif
