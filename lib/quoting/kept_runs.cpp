// The quoting engine's runs of text in the stateless multibyte encodings
// that are not UTF-8 (Shift_JIS, GB18030, EUC-JP, Big5, ...): printable
// characters of two bytes, read from the decoder's kept answers, copied
// with the plain bytes among them. Their trailing bytes may be ASCII, and
// which of those a kind of pass lets through its rules unchanged is asked
// of the rules by the compiler.
#include "quoting/runs.h"

#include <cstring>
#include <immintrin.h>

#include "utf8runs_vector_internal.h"

namespace quoting_engine {

// The trailing bytes of a printable character of two bytes that a kind of
// pass stores unchanged wherever the character stands, with extra_quoted
// holding every byte and with the rule of trigraphs as without: none where
// the kind stores no such character as it is. The end quote is the one
// addition that escapes such a character, and only where it begins at the
// lead: the run stops there instead.
struct KeptRunBytes {
  bool copies; // some character of two bytes, at least
  bool trailing[256];
  bool leads_alike;               // every lead from 80 up fares as every other
  ByteNibbleSet trailing_nibbles; // trailing, for the thirty-two-byte steps
};

namespace {

// The kept answer of a printable character of two bytes.
constexpr unsigned printable_pair = kept_decoding::two_bytes | kept_decoding::printable_bit;

constexpr bool two_bytes_stored_unchanged(const PassKindTraits &traits, unsigned char lead,
                                          unsigned char trailing) {
  const CharacterReading printable = {2, true, true};
  const char first[] = {static_cast<char>(lead), static_cast<char>(trailing)};
  const char inside[] = {'x', static_cast<char>(lead), static_cast<char>(trailing)};
  for (int s = 0; s < traits.setup_count; ++s)
    if (!rule_stores_unchanged(traits, traits.setups[s], first, 2, 0, printable) ||
        !rule_stores_unchanged(traits, traits.setups[s], inside, 3, 1, printable))
      return false;
  return true;
}

// The trailing bytes are probed after two leads; every lead is probed before
// a trailing byte of no rule of its own and found to fare alike, and every
// byte from 80 up is of one class, so those two stand for them all.
constexpr KeptRunBytes derive_kept_run_bytes(PassKind kind, PassAddition addition) {
  KeptRunBytes bytes{};
  bytes.leads_alike = true;
  for (unsigned byte = 0x80; byte < 256; ++byte)
    bytes.leads_alike = bytes.leads_alike && byte_classes.of[byte] == byte_classes.of[0x80];
  const PassKindTraits traits = make_pass_kind_traits(kind, addition);
  if (traits.reading != LocaleReading::multibyte)
    return bytes;
  const bool lead_copied = two_bytes_stored_unchanged(traits, 0x80, 'a');
  for (unsigned byte = 0x81; byte < 256; ++byte)
    bytes.leads_alike =
        bytes.leads_alike &&
        two_bytes_stored_unchanged(traits, static_cast<unsigned char>(byte), 'a') == lead_copied;
  if (!lead_copied)
    return bytes;
  // The NUL that ends an unmeasured argument ends a run too.
  for (unsigned byte = 1; byte < 256; ++byte) {
    const unsigned char trailing = static_cast<unsigned char>(byte);
    bytes.trailing[byte] = two_bytes_stored_unchanged(traits, 0x81, trailing) &&
                           two_bytes_stored_unchanged(traits, 0xFE, trailing);
  }
  return bytes;
}

// What the kind copies whatever the pass's addition but the end quote.
constexpr KeptRunBytes in_every_addition(const KeptRunBytes &none, const KeptRunBytes &extra_quoted,
                                         const KeptRunBytes &trigraphs) {
  KeptRunBytes bytes = none;
  bytes.leads_alike = none.leads_alike && extra_quoted.leads_alike && trigraphs.leads_alike;
  for (unsigned byte = 0; byte < 256; ++byte) {
    bytes.trailing[byte] =
        none.trailing[byte] && extra_quoted.trailing[byte] && trigraphs.trailing[byte];
    bytes.copies = bytes.copies || bytes.trailing[byte];
    if (bytes.trailing[byte])
      bytes.trailing_nibbles.by_low_nibble[byte / 128][byte % 16] |=
          static_cast<unsigned char>(1u << (byte / 16 % 8));
  }
  return bytes;
}

// One constant expression for each kind and addition, as the compilers'
// limits on the steps of one ask.
template <PassKind kind, PassAddition addition>
inline constexpr KeptRunBytes kept_run_bytes_with = derive_kept_run_bytes(kind, addition);

template <PassKind kind>
inline constexpr KeptRunBytes
    kept_run_bytes_of = in_every_addition(kept_run_bytes_with<kind, PassAddition::none>,
                                          kept_run_bytes_with<kind, PassAddition::extra_quoted>,
                                          kept_run_bytes_with<kind, PassAddition::trigraphs>);
static_assert(kept_run_bytes_of<KIND_SHELL_BARE>.leads_alike &&
                  kept_run_bytes_of<KIND_SHELL_QUOTED>.leads_alike &&
                  kept_run_bytes_of<KIND_SHELL_UNSAFE_ESCAPES>.leads_alike &&
                  kept_run_bytes_of<KIND_SHELL_UNSAFE_MULTIBYTE>.leads_alike &&
                  kept_run_bytes_of<KIND_ESCAPING>.leads_alike,
              "rule_other: a run's characters are no longer judged by their trailing bytes alone");

// Values, not addresses: a table of addresses would be relocated at every
// start of the program.
constexpr KeptRunBytes kept_run_bytes[KIND_COUNT] = {
    kept_run_bytes_of<KIND_LITERAL>,
    kept_run_bytes_of<KIND_SHELL_BARE>,
    kept_run_bytes_of<KIND_SHELL_QUOTED>,
    kept_run_bytes_of<KIND_SHELL_UNSAFE_ESCAPES>,
    kept_run_bytes_of<KIND_SHELL_UNSAFE_MULTIBYTE>,
    kept_run_bytes_of<KIND_SHELL_UNSAFE_SINGLE_BYTE>,
    kept_run_bytes_of<KIND_SHELL_UNSAFE_UTF8>,
    kept_run_bytes_of<KIND_ESCAPING>,
};

// KIND_ESCAPING's bytes less a trailing byte that is the first of the
// commonest end quotes: the run then stops at such a pair by its table, and
// needs no test of its own for the end quote there.
constexpr KeptRunBytes kept_run_bytes_but(KeptRunBytes bytes, unsigned char trailing) {
  bytes.trailing[trailing] = false;
  bytes.trailing_nibbles.by_low_nibble[trailing / 128][trailing % 16] &=
      static_cast<unsigned char>(~(1u << (trailing / 16 % 8)));
  return bytes;
}

constexpr KeptRunBytes kept_escaping_but_double_quote =
    kept_run_bytes_but(kept_run_bytes_of<KIND_ESCAPING>, '"');
constexpr KeptRunBytes kept_escaping_but_single_quote =
    kept_run_bytes_but(kept_run_bytes_of<KIND_ESCAPING>, '\'');

} // namespace

// The trailing bytes for which the rules write a printable character of two
// bytes as the octal escapes of its bytes, in a pass of the kind with escapes
// and its quotes written, whatever the pass adds to its set-up: a run writes
// those characters so and goes on. The one effect that all of them have,
// where double-quote safety no longer counts (kinds outside the shell, and
// the shell's after the STYLE_C form is ruled out).
struct KeptOctalBytes {
  bool any;
  bool trailing[256];
  Effect effect; // of the character of two bytes
  bool consistent;
  ByteNibbleSet trailing_nibbles; // trailing, for the thirty-two-byte steps
};

namespace {

constexpr bool written_octal(const Effect &effect) {
  return effect.pass == PassEffect::go_on && effect.copied_as_octal && effect.copied == 2 &&
         effect.consumed == 2 && effect.text_len == 0;
}

constexpr KeptOctalBytes derive_kept_octal_bytes(PassKind kind) {
  KeptOctalBytes octal{};
  octal.consistent = true;
  const CharacterReading printable = {2, true, true};
  bool found = false;
  for (PassAddition addition :
       {PassAddition::none, PassAddition::extra_quoted, PassAddition::trigraphs}) {
    const PassKindTraits traits = make_pass_kind_traits(kind, addition);
    if (traits.reading != LocaleReading::multibyte)
      return octal;
    for (unsigned byte = 1; byte < 256; ++byte) {
      bool written = true, probed = false;
      for (unsigned lead : {0x81u, 0xFEu})
        for (int s = 0; s < traits.setup_count; ++s) {
          if (!writes_quotes_and_escapes(traits.setups[s]))
            continue;
          probed = true;
          const char arg[] = {'x', static_cast<char>(lead), static_cast<char>(byte)};
          ProbeArgument probe = probe_argument(arg, sizeof arg);
          Effect effect = probe_effect(traits, traits.setups[s], arg, sizeof arg, 1, printable);
          // Such a pass is outside the shell, or has met a character that is
          // not double-quote safe: no character's safety matters any more.
          effect.double_quote_safe = false;
          written = written &&
                    holds_whatever_follows(traits, traits.setups[s], probe, 1, printable,
                                           [](const Effect &any) { return written_octal(any); });
          if (written && !found) {
            octal.effect = effect;
            found = true;
          }
          if (written && !(effect == octal.effect))
            octal.consistent = false;
        }
      octal.trailing[byte] =
          (addition == PassAddition::none || octal.trailing[byte]) && probed && written;
    }
  }
  for (bool written : octal.trailing)
    octal.any = octal.any || written;
  octal.trailing_nibbles = byte_nibble_set_of(octal.trailing);
  return octal;
}

template <PassKind kind>
inline constexpr KeptOctalBytes kept_octal_bytes_of = derive_kept_octal_bytes(kind);
static_assert(kept_octal_bytes_of<KIND_ESCAPING>.consistent &&
                  kept_octal_bytes_of<KIND_SHELL_UNSAFE_ESCAPES>.consistent,
              "rule_other: the octal escapes of a character that hides a byte are one effect");

constexpr KeptOctalBytes kept_octal_bytes[KIND_COUNT] = {
    kept_octal_bytes_of<KIND_LITERAL>,
    kept_octal_bytes_of<KIND_SHELL_BARE>,
    kept_octal_bytes_of<KIND_SHELL_QUOTED>,
    kept_octal_bytes_of<KIND_SHELL_UNSAFE_ESCAPES>,
    kept_octal_bytes_of<KIND_SHELL_UNSAFE_MULTIBYTE>,
    kept_octal_bytes_of<KIND_SHELL_UNSAFE_SINGLE_BYTE>,
    kept_octal_bytes_of<KIND_SHELL_UNSAFE_UTF8>,
    kept_octal_bytes_of<KIND_ESCAPING>,
};

// Where a run stops for the end quote, which the rules escape: at a lead
// that is its first byte, where it begins there (one that begins with an
// ASCII byte is out of the plain bytes already), and at a trailing byte that
// is its first byte, where the rules judge whether it begins there. A value
// that no byte has where the pass does not look for it.
struct EndQuoteStops {
  int lead;
  int trailing;
  const unsigned char *text; // the end quote
  size_t length;
  const unsigned char *arg_end;
};

// The stops of the pass's choice, within the argument.
EndQuoteStops end_quote_stops(const PassSetup &setup, const KeptRunChoice &choice,
                              const unsigned char *arg_end) {
  return {choice.lead_stop, choice.trailing_stop,
          reinterpret_cast<const unsigned char *>(setup.end_quote), setup.end_quote_len, arg_end};
}

// True when the end quote begins at `at`, whose byte is its first.
inline bool end_quote_begins(const unsigned char *at, const EndQuoteStops &stop) {
  if (stop.length > static_cast<size_t>(stop.arg_end - at))
    return false;
  for (size_t k = 1; k < stop.length; ++k)
    if (at[k] != stop.text[k])
      return false;
  return true;
}

// The printable characters of two bytes within a run that it writes as the
// octal escapes of their bytes (KeptOctalBytes), in order: for each step
// that holds some, where it starts and the places of their leads in it.
struct OctalPairs {
  const unsigned char *step[64];
  uint32_t leads[64];
  unsigned count;
};

// Records the pair at `at` in pairs, after those recorded; false where the
// record is full.
inline bool record_octal_pair(OctalPairs &pairs, const unsigned char *at) {
  constexpr unsigned places = 32;
  if (pairs.count != 0 && static_cast<size_t>(at - pairs.step[pairs.count - 1]) < places) {
    pairs.leads[pairs.count - 1] |= uint32_t{1} << (at - pairs.step[pairs.count - 1]);
    return true;
  }
  if (pairs.count == sizeof pairs.leads / sizeof pairs.leads[0])
    return false;
  pairs.step[pairs.count] = at;
  pairs.leads[pairs.count++] = 1;
  return true;
}

// True when the locale's decoder reads the two bytes at `at` as a printable
// character.
inline bool printable_pair_at(const unsigned char *at, const RunState &run) {
  unsigned answer = kept_pair_answer(*run.kept, at[0], at[1]);
  return answer == printable_pair ||
         (answer == 0 && find_kept_row(*run.kept, *run.printable, at[0], at[1]) == printable_pair);
}

// True when the character at `at`, at which a run ends, is one that the
// rules write as the octal escapes of its bytes (octal, null where none
// are), as the steps find such characters: a printable character of two
// bytes whose bytes are not the stops; it is recorded in pairs.
inline bool takes_octal_pair(const unsigned char *at, const KeptOctalBytes *octal,
                             const RunState &run, const EndQuoteStops &stop, OctalPairs &pairs) {
  if (octal == nullptr || stop.arg_end - at < 2 || at[0] < 0x80 || !octal->trailing[at[1]] ||
      at[1] == stop.trailing || (at[0] == stop.lead && end_quote_begins(at, stop)))
    return false;
  return printable_pair_at(at, run) && record_octal_pair(pairs, at);
}

// From at, the end of the characters of two bytes that a run copies: those
// whose trailing byte the kind lets through and that the locale's decoder
// reads as printable, below last; with_stop: and whose bytes are not the
// stops.
template <bool with_stop>
[[gnu::always_inline]] inline const unsigned char *
printable_pairs_end(const unsigned char *at, const unsigned char *last, const bool *trailing,
                    const RunState &run, const EndQuoteStops &stop) {
  const unsigned char *const last_lead = last - 1;
  while (at < last_lead && at[0] >= 0x80) {
    // The end quote's first byte is out of trailing where it stops a run:
    // such a pair is copied unless the end quote begins at it.
    if (!trailing[at[1]] &&
        (!with_stop || at[1] != stop.trailing || end_quote_begins(at + 1, stop)))
      break;
    if (with_stop && at[0] == stop.lead && end_quote_begins(at, stop))
      break;
    unsigned answer = kept_pair_answer(*run.kept, at[0], at[1]);
    if (answer != printable_pair) {
      if (answer != 0 || find_kept_row(*run.kept, *run.printable, at[0], at[1]) != printable_pair)
        break;
    }
    at += 2;
  }
  return at;
}

// ---- Thirty-two bytes a step ------------------------------------------------
//
// In a step that starts at a character, a byte from 80 up is a lead where it
// begins a stretch of such bytes or follows one that is, and the byte after
// a lead is its trailing byte, whatever its value; so the leads are every
// other byte of each stretch from its first on, found for the thirty-two
// bytes at once by an addition that carries through the stretches that
// begin at an even place.

// The leads among the bytes from 80 up (high) of a step that starts at a
// character.
constexpr uint32_t leads_of(uint32_t high) {
  constexpr uint32_t even = 0x55555555u;
  const uint32_t starts = high & ~(high << 1);
  const uint32_t in_even_stretches = high & ~(high + (starts & even));
  return (in_even_stretches & even) | (high & ~in_even_stretches & ~even);
}
static_assert(leads_of(0b1) == 0b1 && leads_of(0b11) == 0b1 && leads_of(0b111) == 0b101 &&
              leads_of(0b1110) == 0b1010 && leads_of(0b11011) == 0b01001 &&
              leads_of(0x80000000u) == 0x80000000u);

// ---- Classes of printable pairs ----------------------------------------------
//
// A step looks up the printability of its pairs in the pass's classes
// (KeptPairClasses): a class holds the trailing bytes after which a lead's
// kept row answers a printable character of two bytes, and the leads whose
// rows answer so after each of them. So a class vouches for no pair that the
// kept answers do not call printable. A pair that no class vouches for is
// looked up alone; where its answer is printable, its lead's row is learnt,
// at most one row in each stretch of this many bytes of the run, so that a
// short run pays for none.
constexpr size_t pair_class_learning_stretch = 256;

// The trailing bytes after which the lead's kept row answers a printable
// character of two bytes; false where some answer of the row is not known.
bool printable_trailing_of(const KeptDecoderAnswers &answers, unsigned char lead,
                           ByteNibbleSet &set) {
  set = ByteNibbleSet{};
  for (unsigned word = 0; word < kept_decoding::row_words; ++word) {
    const uint32_t answers_of_word = answers.pairs[lead][word].load(std::memory_order_relaxed);
    for (unsigned k = 0; k < kept_decoding::answers_per_word; ++k) {
      const unsigned byte = word * kept_decoding::answers_per_word + k;
      const unsigned answer = kept_decoding::answer_in(answers_of_word, k);
      if (answer == 0)
        return false;
      if (answer == printable_pair)
        nibble_entry_of(set, byte) |= nibble_bit_of(byte);
    }
  }
  return true;
}

// True when every member of inner is one of outer.
bool nibble_set_within(const ByteNibbleSet &inner, const ByteNibbleSet &outer) {
  for (unsigned half = 0; half < 2; ++half)
    for (unsigned low = 0; low < 16; ++low)
      if ((inner.by_low_nibble[half][low] & ~outer.by_low_nibble[half][low]) != 0)
        return false;
  return true;
}

// The class that a row of these printable trailing bytes joins: one of the
// same bytes, else a new one while there is room, else one whose bytes the
// row answers printable after too; -1 where none.
int pair_class_for(KeptPairClasses &classes, const ByteNibbleSet &row) {
  for (unsigned k = 0; k < classes.count; ++k)
    if (memcmp(&classes.trailing[k], &row, sizeof row) == 0)
      return static_cast<int>(k);
  if (classes.count < kept_pair_class_count) {
    const unsigned k = classes.count++;
    classes.trailing[k] = row;
    classes.leads[k] = ByteNibbleSet{};
    return static_cast<int>(k);
  }
  for (unsigned k = 0; k < classes.count; ++k)
    if (nibble_set_within(classes.trailing[k], row))
      return static_cast<int>(k);
  return -1;
}

// Learns the row of the lead at `at`, whose pair the kept answers call
// printable and no class vouches for.
[[gnu::noinline]] void learn_pair_class(KeptPairClasses &classes, const KeptDecoderAnswers &answers,
                                        const unsigned char *at) {
  const unsigned char lead = at[0];
  classes.examined[lead / 32] |= uint32_t{1} << lead % 32;
  classes.next_learning =
      add_saturated(static_cast<size_t>(at - classes.arg), pair_class_learning_stretch);
  ByteNibbleSet row;
  if (!printable_trailing_of(answers, lead, row))
    return;
  const int k = pair_class_for(classes, row);
  if (k >= 0)
    nibble_entry_of(classes.leads[k], lead) |= nibble_bit_of(lead);
}

// Whether the pair at `at`, which the kept answers call printable and no
// class vouches for, has its lead's row learnt now.
inline bool learns_pair_class_at(const KeptPairClasses &classes, const unsigned char *at) {
  return static_cast<size_t>(at - classes.arg) >= classes.next_learning &&
         (classes.examined[at[0] / 32] >> at[0] % 32 & 1) == 0;
}

// The pass's classes, none learnt yet, from the run's start on.
void reset_pair_classes(KeptPairClasses &classes, const char *arg) {
  classes.count = 0;
  memset(classes.examined, 0, sizeof classes.examined);
  classes.arg = reinterpret_cast<const unsigned char *>(arg);
  classes.next_learning = pair_class_learning_stretch;
}

// The places in the step's bytes of the leads of pairs that some class
// vouches for (the pair of the last place is none: its trailing byte lies
// past the step).
[[VECTOR_STEP_TARGET]] inline uint32_t vouched_pairs(__m256i bytes,
                                                     const KeptPairClasses &classes) {
  using namespace vector_steps;
  uint32_t vouched = 0;
  for (unsigned k = 0; k < classes.count; ++k) {
    const uint32_t leads =
        ~left_out_of_byte_set(bytes, nibble_table(classes.leads[k].by_low_nibble[0]),
                              nibble_table(classes.leads[k].by_low_nibble[1]));
    const uint32_t trailing =
        ~left_out_of_byte_set(bytes, nibble_table(classes.trailing[k].by_low_nibble[0]),
                              nibble_table(classes.trailing[k].by_low_nibble[1]));
    vouched |= leads & trailing >> 1;
  }
  return vouched;
}

// From at, a character's start, the end of the characters that the steps
// find the scalar walk would take: plain ASCII bytes and printable
// characters of two bytes whose trailing bytes the kind lets through, whose
// answers are known, and whose bytes are not the stops. With octal (null:
// none), the printable characters whose trailing bytes it holds are taken
// too, and recorded in pairs while there is room, for the run to write as
// their escapes. It stops before the first character that it cannot vouch
// for, and when fewer than thirty-two bytes are left.
[[gnu::target("avx2,bmi")]] const unsigned char *
kept_vector_run_end(const unsigned char *at, const unsigned char *last, const AsciiNibbleSet &plain,
                    const ByteNibbleSet &trailing, const KeptDecoderAnswers &answers,
                    const EndQuoteStops &stop, const ByteNibbleSet *octal, OctalPairs &pairs,
                    KeptPairClasses &classes) {
  using namespace vector_steps;
  const __m256i plain_ascii = nibble_table(plain.by_low_nibble);
  const __m256i trailing_below_80 = nibble_table(trailing.by_low_nibble[0]);
  const __m256i trailing_from_80 = nibble_table(trailing.by_low_nibble[1]);
  static constexpr ByteNibbleSet no_octal_bytes{};
  const ByteNibbleSet &octal_set = octal != nullptr ? *octal : no_octal_bytes;
  const __m256i octal_below_80 = nibble_table(octal_set.by_low_nibble[0]);
  const __m256i octal_from_80 = nibble_table(octal_set.by_low_nibble[1]);
  const __m256i lead_stops = _mm256_set1_epi8(static_cast<char>(stop.lead));
  const __m256i second_stops =
      _mm256_set1_epi8(static_cast<char>(stop.length >= 2 ? stop.text[1] : 0));
  const __m256i trailing_stops = _mm256_set1_epi8(static_cast<char>(stop.trailing));
  while (static_cast<size_t>(last - at) >= step_size) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    const uint32_t high = static_cast<uint32_t>(_mm256_movemask_epi8(bytes));
    const uint32_t leads = leads_of(high);
    const uint32_t trails = leads << 1;
    const uint32_t ascii = ~high & ~trails;
    const uint32_t octal_trails =
        octal != nullptr ? trails & ~left_out_of_byte_set(bytes, octal_below_80, octal_from_80) : 0;
    uint32_t faults =
        (ascii & left_out_by_entries(bytes, entries_of(plain_ascii, bytes))) |
        (trails & ~octal_trails & left_out_of_byte_set(bytes, trailing_below_80, trailing_from_80));
    // The places where the end quote may begin: every one where it is of
    // one byte; else where its second byte follows, or may, past the step.
    const uint32_t may_begin =
        stop.length >= 2
            ? static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, second_stops))) >>
                      1 |
                  uint32_t{1} << 31
            : ~0u;
    if (stop.lead >= 0)
      faults |= leads & may_begin &
                static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, lead_stops)));
    if (stop.trailing >= 0)
      faults |=
          trails & may_begin &
          static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, trailing_stops)));
    // A lead in the last place goes on past the step: the next step's.
    unsigned taken = (leads >> 31) != 0 ? step_size - 1 : step_size;
    if (faults != 0) {
      unsigned fault = __builtin_ctz(faults);
      taken = (trails >> fault & 1) != 0 ? fault - 1 : fault;
    }
    const uint32_t below_taken = taken == step_size ? ~0u : (uint32_t{1} << taken) - 1;
    // The pairs that no class vouches for, one at a time.
    for (uint32_t pending = leads & below_taken & ~vouched_pairs(bytes, classes); pending != 0;
         pending &= pending - 1) {
      unsigned k = __builtin_ctz(pending);
      if (kept_pair_answer(answers, at[k], at[k + 1]) != printable_pair) {
        taken = k;
        break;
      }
      if (learns_pair_class_at(classes, at + k))
        learn_pair_class(classes, answers, at + k);
    }
    const uint32_t octal_leads =
        octal_trails >> 1 & (taken == step_size ? ~0u : (uint32_t{1} << taken) - 1);
    if (octal_leads != 0) {
      // Where the record is full, the step ends before its first such pair.
      if (pairs.count == sizeof pairs.leads / sizeof pairs.leads[0]) {
        taken = __builtin_ctz(octal_leads);
      } else {
        pairs.step[pairs.count] = at;
        pairs.leads[pairs.count++] = octal_leads;
      }
    }
    at += taken;
    if (taken < step_size - 1)
      return at;
  }
  return at;
}

// The length of the character at at that a run copies, or 0.
inline size_t kept_copied_length(const unsigned char *at, const unsigned char *last,
                                 const bool *plain, const bool *trailing, const RunState &run,
                                 const EndQuoteStops &stop) {
  if (at[0] < 0x80)
    return plain[at[0]] ? 1 : 0;
  return printable_pairs_end<true>(at, at + 2 <= last ? at + 2 : last, trailing, run, stop) - at;
}

} // namespace

namespace {

// The end of the run from i that copy_kept_run copies, with the characters
// within it that it writes as their octal escapes, where the steps take them.
[[gnu::always_inline]] inline size_t
kept_run_end(AcceleratedPass &pass, const KeptRunChoice &choice, const EndQuoteStops &stop,
             const AsciiNibbleSet *nibbles, OctalPairs &pairs, size_t from) {
  const KeptRunBytes &copied = *choice.copied;
  const bool *const trailing = choice.trailing;
  RunState &run = pass.run;
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  const unsigned char *at = arg + from;
  const unsigned char *const last = stop.arg_end;
  const bool *plain = pass.accel.plain->of;
  if (nibbles != nullptr && static_cast<size_t>(last - at) >= vector_steps::step_size) {
    // The steps, and the walk for a character where they stop.
    for (;;) {
      at = kept_vector_run_end(at, last, *nibbles, copied.trailing_nibbles, *run.kept, stop,
                               choice.octal != nullptr ? &choice.octal->trailing_nibbles : nullptr,
                               pairs, pass.accel.kept_classes);
      if (at == last)
        break;
      size_t length = kept_copied_length(at, last, plain, trailing, run, stop);
      if (length == 0)
        break;
      at += length;
    }
  } else {
    // Each kind of character in a loop of its own, whose branches the
    // processor then guesses right but at the loop's end.
    for (;;) {
      at = stop.trailing < 0 && stop.lead < 0
               ? printable_pairs_end<false>(at, last, trailing, run, stop)
               : printable_pairs_end<true>(at, last, trailing, run, stop);
      const unsigned char *ascii = at;
      while (at < last && at[0] < 0x80 && plain[at[0]])
        ++at;
      if (at == ascii || at == last || at[0] < 0x80)
        break;
    }
  }
  return static_cast<size_t>(at - arg);
}

// Writes the printable character of two bytes at i as the octal escapes of
// its bytes, where the kind's rules do so for its trailing byte; false when
// the character at i is none such.
bool write_kept_octal_pair(AcceleratedPass &pass, const KeptOctalBytes &octal,
                           const EndQuoteStops &stop) {
  const unsigned char *at = reinterpret_cast<const unsigned char *>(pass.arg) + pass.run.i;
  if (stop.arg_end - at < 2 || at[0] < 0x80 || !octal.trailing[at[1]] || at[0] == stop.lead)
    return false;
  unsigned answer = kept_pair_answer(*pass.run.kept, at[0], at[1]);
  if (answer != printable_pair && (answer != 0 || find_kept_row(*pass.run.kept, *pass.run.printable,
                                                                at[0], at[1]) != printable_pair))
    return false;
  return apply_and_follow(pass, octal.effect);
}

} // namespace

namespace {

// Copies the bytes from i to end unchanged, as copy_unchanged_to does: where
// they are few, no $'...' segment is open, and both the argument and the
// room hold a whole store, in one store of fixed size, whose bytes past end
// the outputs that follow overwrite. A call of memcpy for the few bytes
// between two characters written as escapes costs more than all the rest.
inline void copy_few_unchanged_to(AcceleratedPass &pass, size_t end) {
  constexpr size_t whole_store = 32;
  const size_t length = end - pass.run.i;
  if (length > whole_store || pass.run.in_dollar_segment ||
      pass.arg_size - pass.run.i < whole_store || store_room(pass.out) < whole_store)
    return copy_unchanged_to(pass, end);
  memcpy(pass.out.buffer + pass.out.result_len, pass.arg + pass.run.i, whole_store);
  pass.out.result_len += length;
  pass.run.i = end;
}

// True when applying the effect to a pair writes its bytes' octal escapes
// and changes nothing else of the pass but its place.
bool writes_octal_alone(const AcceleratedPass &pass, const Effect &effect) {
  return written_octal(effect) && effect.segment == SegmentEffect::keep &&
         !effect.double_quote_safe && !pass.run.all_double_quote_safe;
}

// Where the pass stands in its argument and its output, in locals: a store
// through the output could otherwise be taken to change the pass's fields,
// which would be read again after each one.
struct OctalPairsOutput {
  char *buffer;
  const char *arg;
  size_t arg_size;
  size_t i;
  size_t result_len;
  size_t room;
};

// Copies the bytes before the pair at `at` unchanged and writes its bytes'
// octal escapes, as copy_few_unchanged_to and an effect that writes escapes
// alone would, where the room for them all is known; false, with nothing
// written, where it is not. Where they are few, the bytes before the pair go
// in one store of whole_store bytes, whatever their number, so that no
// branch depends on it: where the steps have run, such stores go thirty-two
// bytes at a time.
template <size_t whole_store>
[[gnu::always_inline]] inline bool store_octal_pair_at(OctalPairsOutput &to, size_t at) {
  constexpr size_t escapes = 8;
  const size_t before = at - to.i;
  if (to.room < escapes || to.room - escapes < (before > whole_store ? before : whole_store))
    return false;
  char *out = to.buffer + to.result_len;
  if (before <= whole_store && to.arg_size - to.i >= whole_store)
    memcpy(out, to.arg + to.i, whole_store);
  else
    memcpy(out, to.arg + to.i, before);
  out += before;
  memcpy(out, octal_escapes.of[static_cast<unsigned char>(to.arg[at])], 4);
  memcpy(out + 4, octal_escapes.of[static_cast<unsigned char>(to.arg[at + 1])], 4);
  to.result_len += before + escapes;
  to.room -= before + escapes;
  to.i = at + 2;
  return true;
}

// Copies the bytes before the pair at `at` unchanged and writes the pair by
// the effect of its rule, through the rules; false where the effect has
// changed the pass's phase.
[[gnu::noinline]] bool write_octal_pair_by_rules(AcceleratedPass &pass, size_t at,
                                                 const Effect &effect) {
  if (at != pass.run.i)
    copy_few_unchanged_to(pass, at);
  return apply_and_follow(pass, effect) && pass.accel.kept_choice_made;
}

// Copies the bytes before each of the pairs that a run has taken and writes
// the pair by the effect of its rule; false, with the rest of the run left
// to the scan, where the effect has changed the pass's phase. Where the
// effect writes escapes alone, with the room for them known, in stores of
// their own; else through the rules.
template <size_t whole_store>
[[gnu::always_inline]] inline bool write_octal_pairs_by(AcceleratedPass &pass,
                                                        const OctalPairs &pairs) {
  const Effect &effect = pass.accel.kept_choice.octal->effect;
  const size_t arg_start = reinterpret_cast<uintptr_t>(pass.arg);
  // Only applying an effect changes what writes_octal_alone answers, and
  // only the rules do, in a $'...' segment, what the stores do not.
  bool stored = writes_octal_alone(pass, effect) && !pass.run.in_dollar_segment;
  OctalPairsOutput to = {pass.out.buffer,     pass.arg,
                         pass.arg_size,       pass.run.i,
                         pass.out.result_len, store_room(pass.out)};
  for (unsigned k = 0; k < pairs.count; ++k) {
    const size_t step = reinterpret_cast<uintptr_t>(pairs.step[k]) - arg_start;
    for (uint32_t leads = pairs.leads[k]; leads != 0; leads &= leads - 1) {
      const size_t at = step + __builtin_ctz(leads);
      if (stored && store_octal_pair_at<whole_store>(to, at))
        continue;
      pass.run.i = to.i;
      pass.out.result_len = to.result_len;
      if (!write_octal_pair_by_rules(pass, at, effect))
        return false;
      stored = writes_octal_alone(pass, effect) && !pass.run.in_dollar_segment;
      to = {pass.out.buffer,     pass.arg, pass.arg_size, pass.run.i, pass.out.result_len,
            store_room(pass.out)};
    }
  }
  pass.run.i = to.i;
  pass.out.result_len = to.result_len;
  return true;
}

// write_octal_pairs_by where the steps may run, and where they do not (the
// walk's stores are of four bytes at a time).
[[gnu::noinline, gnu::target("avx2,bmi")]] bool
write_octal_pairs_in_steps(AcceleratedPass &pass, const OctalPairs &pairs) {
  return write_octal_pairs_by<128>(pass, pairs);
}
[[gnu::noinline]] bool write_octal_pairs_walked(AcceleratedPass &pass, const OctalPairs &pairs) {
  return write_octal_pairs_by<32>(pass, pairs);
}

// The kept runs' choice for the pass. KIND_ESCAPING's runs take the first
// byte of the commonest end quotes out of their trailing bytes, and so stop
// at such a pair by their table.
[[gnu::noinline]] void make_kept_choice(AcceleratedPass &pass) {
  KeptRunChoice &choice = pass.accel.kept_choice;
  const PassKind kind = pass.accel.kind;
  const PassSetup &setup = pass.setup;
  choice.copied = kept_run_bytes[kind].copies ? &kept_run_bytes[kind] : nullptr;
  choice.octal =
      kept_octal_bytes[kind].any && octal_runs_apply(setup) ? &kept_octal_bytes[kind] : nullptr;
  choice.lead_stop = choice.trailing_stop = -1;
  if (choice.copied != nullptr && setup.check_end_quote && setup.end_quote_len != 0) {
    const unsigned char first = static_cast<unsigned char>(setup.end_quote[0]);
    choice.lead_stop = first >= 0x80 ? first : -1;
    if (kind == KIND_ESCAPING && (first == '"' || first == '\''))
      choice.copied =
          first == '"' ? &kept_escaping_but_double_quote : &kept_escaping_but_single_quote;
    if (choice.copied->trailing[first]) {
      // A table of the pass's own without it, so that only such a pair
      // pays for the test whether the end quote begins there.
      memcpy(pass.accel.kept_trailing, choice.copied->trailing, sizeof pass.accel.kept_trailing);
      pass.accel.kept_trailing[first] = false;
      choice.trailing_stop = first;
    }
  }
  choice.trailing = choice.trailing_stop >= 0  ? pass.accel.kept_trailing
                    : choice.copied != nullptr ? choice.copied->trailing
                                               : nullptr;
  reset_pair_classes(pass.accel.kept_classes, pass.arg);
  pass.accel.kept_choice_made = true;
}

} // namespace

// Copies the run at i of printable characters of two bytes and plain bytes;
// with escapes and the quotes written, the characters among them that the
// rules write as octal escapes are written so, and the run goes on.
bool copy_kept_run(AcceleratedPass &pass) {
  if (!pass.accel.kept_choice_made)
    make_kept_choice(pass);
  const KeptRunChoice &choice = pass.accel.kept_choice;
  if (choice.copied == nullptr)
    return false;
  if (pass.arg_size == SIZE_MAX)
    pass.arg_size = strlen(pass.arg);
  const EndQuoteStops stop = end_quote_stops(
      pass.setup, choice, reinterpret_cast<const unsigned char *>(pass.arg) + pass.arg_size);
  // The plain ASCII bytes for the steps, asked once for the run.
  const AsciiNibbleSet *nibbles =
      stop.arg_end - reinterpret_cast<const unsigned char *>(pass.arg + pass.run.i) >=
              static_cast<ptrdiff_t>(vector_steps::step_size)
          ? ascii_nibbles_for_steps(pass.accel)
          : nullptr;
  bool taken = false;
  OctalPairs pairs;
  pairs.count = 0;
  for (size_t from = pass.run.i;;) {
    size_t end = kept_run_end(pass, choice, stop, nibbles, pairs, from);
    // Where the run ends at a character that it writes as its escapes,
    // which the walk does, the character is recorded as the steps record
    // theirs, and the run goes on past it.
    if (takes_octal_pair(reinterpret_cast<const unsigned char *>(pass.arg) + end, choice.octal,
                         pass.run, stop, pairs)) {
      from = end + 2;
      continue;
    }
    if (pairs.count != 0) {
      if (!(nibbles != nullptr ? write_octal_pairs_in_steps(pass, pairs)
                               : write_octal_pairs_walked(pass, pairs)))
        return true;
      pairs.count = 0;
      taken = true;
    }
    if (end != pass.run.i) {
      copy_unchanged_to(pass, end);
      taken = true;
    }
    if (choice.octal == nullptr || !write_kept_octal_pair(pass, *choice.octal, stop))
      return taken;
    taken = true;
    from = pass.run.i;
  }
}

} // namespace quoting_engine
