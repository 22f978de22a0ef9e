// The quoting engine's pass: the state of a run over the argument, its
// output primitives, the reading of the locale's characters, and the one
// place that applies a rule's effect to the run. The driver, the runs and
// the table runs share it.
// Nothing outside the quoting module and its tests includes this header.
#ifndef STAVEL_QUOTING_PASS_H
#define STAVEL_QUOTING_PASS_H

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <type_traits>
#include <uchar.h>

#include "libc_internal.h"
#include "localeinfo.h"
#include "localeinfo_internal.h"
#include "mbdecode_internal.h"
#include "mbdecode_kept_internal.h"
#include "quoting/rules.h"
#include "utf8runs_internal.h"

namespace quoting_engine {

// Counting ahead, which a shell pass begins at its first single quote.
enum class Counting : unsigned char {
  not_begun,
  // Counts the rest without storing, to learn whether the STYLE_C form does.
  ahead,
  // The STYLE_C form has been ruled out: this run stores the shell form.
  storing_again,
};

// The state of one run over the argument.
struct RunState {
  size_t i;
  // Bytes produced so far, stored or not; stays at SIZE_MAX once there.
  size_t result_len;
  size_t store_limit;
  size_t saved_limit; // store_limit while counting ahead
  Counting counting;
  bool in_dollar_segment;
  bool saw_single_quote;
  bool all_double_quote_safe;
  bool single_byte_locale;
  // How a multibyte locale's characters are read, found at the run's first
  // character that needs it, so that a run of ASCII bytes pays nothing.
  bool reader_ready;
  bool utf8;                         // the library's own decoder reads the locale
  bool bytes_are_characters;         // decode_multibyte_char's byte-wise fallback
  const unsigned short *ctype_table; // in a single-byte locale
  PrintableSet *printable;           // in a multibyte one; null: ask iswprint
  // The decoder's kept answers, in a locale of another stateless encoding
  // that has a printability set; else null.
  KeptDecoderAnswers *kept;
};

// ---- The accelerators' state (filled in by the accelerators below) ----

// Kinds of pass whose rules give each byte the same fate.
enum PassKind : unsigned char {
  KIND_LITERAL,
  KIND_SHELL_BARE,               // quotes left out until needed
  KIND_SHELL_QUOTED,             // every character so far double-quote safe
  KIND_SHELL_UNSAFE_ESCAPES,     // quoted, the STYLE_C form ruled out
  KIND_SHELL_UNSAFE_MULTIBYTE,   // the same without escapes
  KIND_SHELL_UNSAFE_SINGLE_BYTE, // the same in a single-byte locale
  KIND_SHELL_UNSAFE_UTF8,        // the same in a UTF-8 locale
  KIND_ESCAPING,                 // every style outside the shell but literal
  KIND_COUNT,
};

enum class PlainSearch : unsigned char {
  by_table,
  // By the table, and thirty-two bytes a step through a long run of a
  // counted argument where the processor can, with in_steps.
  by_steps,
  up_to_nul,          // every byte but NUL is plain
  up_to_single_quote, // every byte but NUL and the single quote
};

struct PlainBytes {
  bool of[256];
  PlainSearch search;     // how a run's end is found
  ByteNibbleSet in_steps; // of, as the steps look it up, where they search
  // The steps of thirty-two bytes wait for a run to be long: see
  // plain_steps::bytes_before_wider_steps.
  bool wider_steps_late;
};

// What each byte value becomes in a pass where that depends on nothing but
// the byte and whether a $'...' segment is open before it: one to eight
// bytes. Whether one is open after it depends on the byte alone, so that a
// run can look up each byte's entry without waiting for the one before. A
// byte is taken by the table only when it has an entry in every state; one
// left to its rule has none.
inline constexpr unsigned fixed_text_size = 8;

struct FixedOutputs {
  size_t widest; // of the outputs
  bool taken[256];
  unsigned char segment_open_after[256];
  unsigned char length[2][256];                  // by the state before the byte
  alignas(8) char text[2][256][fixed_text_size]; // stored eight bytes at a time
  // taken, for the thirty-two-byte steps of table runs in a UTF-8 locale;
  // in_steps when they run.
  bool in_steps;
  ByteNibbleSet taken_by_nibbles;
};

enum class FixedOutputsState : unsigned char {
  not_made,
  made,
  refused, // the pass's rules do not write characters byte by byte
};

struct KeptRunBytes;
struct KeptOctalBytes;

// What the runs of the decoder's kept answers use in the pass: its kind's
// trailing bytes (null where it copies no characters of two bytes), the
// octal escapes of those that hide a byte (null where it writes none), and
// the first byte of the end quote where a lead or a trailing byte stops for
// it (-1 where none). Found at the first kept run, until the accelerators
// are chosen again.
struct KeptRunChoice {
  const KeptRunBytes *copied;
  const bool *trailing; // copied's, or the pass's own less trailing_stop
  const KeptOctalBytes *octal;
  int lead_stop, trailing_stop;
};

struct Accelerators {
  PassKind kind;
  // The bytes that the pass copies in runs: its kind's, or own_plain where
  // extra_quoted, the end quote or the trigraph rule take bytes out.
  const PlainBytes *plain;
  FixedOutputsState fixed_outputs;
  size_t next_nul; // of an explicit length at or after i, once looked for
  // The processor has no steps for runs of plain bytes, as the first long
  // run of the pass has found.
  bool no_plain_steps;
  // The plain ASCII bytes, for the thirty-two-byte steps of long UTF-8 runs:
  // made when a run first reaches them in the pass.
  bool ascii_nibbles_made;
  AsciiNibbleSet ascii_nibbles;
  bool kept_choice_made;
  KeptRunChoice kept_choice;
  bool kept_trailing[256];
  PlainBytes own_plain;
  FixedOutputs fixed;
  // In a UTF-8 locale, whether the table runs copy the printable characters
  // of two bytes or more among their bytes, and what they write before one
  // in each state of the segment (the close of a $'...' segment), after
  // which none is open.
  bool copies_characters;
  unsigned char before_character_length[2];
  char before_character[2][fixed_text_size];
};

struct QuotePass {
  // Given by the call; arg_size is SIZE_MAX until a rule needs the length.
  char *buffer;
  const char *arg;
  size_t arg_size;
  PassSetup setup;
  RunState run;
  // Set when the accelerators ask the rules about a byte: how the character
  // reads, in place of asking the locale.
  const CharacterReading *assumed_reading;
  Accelerators accel;
};

// A flag of this file's own: render with the rules alone. It gives the same
// result as any other bit without a meaning, only more slowly, so
// render_quoted can take it from render_quoted_by_rules at no cost.
constexpr int QUOTE_BY_RULES_ALONE = 1 << 30;

static constexpr bool by_rules_alone(const QuotePass &pass) {
  return pass.setup.flags & QUOTE_BY_RULES_ALONE;
}

// Sums that would pass SIZE_MAX stay there: a result that long cannot be
// stored anyway, and its length must not wrap round to a small one.
static constexpr size_t add_saturated(size_t count, size_t more) {
  size_t sum;
  return __builtin_add_overflow(count, more, &sum) ? SIZE_MAX : sum;
}

// How many more bytes may be stored.
static constexpr size_t store_room(const RunState &run) {
  return run.result_len < run.store_limit ? run.store_limit - run.result_len : 0;
}

// Emits length bytes, checking the limit once for them all.
static inline void emit_run(QuotePass &pass, const char *bytes, size_t length) {
  size_t room = store_room(pass.run);
  if (room != 0)
    memcpy(pass.buffer + pass.run.result_len, bytes, length < room ? length : room);
  pass.run.result_len = add_saturated(pass.run.result_len, length);
}

// Writes a short text: the quotes and the pieces of escapes.
static constexpr void write_text(QuotePass &pass, const char *text, size_t length) {
  size_t room = store_room(pass.run);
  size_t stored = length < room ? length : room;
  for (size_t k = 0; k < stored; ++k)
    pass.buffer[pass.run.result_len + k] = text[k];
  pass.run.result_len = add_saturated(pass.run.result_len, length);
}

// The one place that opens a $'...' segment.
static constexpr void open_dollar_segment(QuotePass &pass) {
  if (pass.run.in_dollar_segment)
    return;
  write_text(pass, "'$'", 3);
  pass.run.in_dollar_segment = true;
}

static constexpr void close_dollar_segment(QuotePass &pass) {
  write_text(pass, "''", 2);
  pass.run.in_dollar_segment = false;
}

static constexpr bool printable_in_single_byte_locale(const unsigned short *ctype_table,
                                                      unsigned char c) {
  return (ctype_table[c] & libc_internals::printable_class) != 0;
}

static constexpr CharacterReading single_byte_reading(const unsigned short *ctype_table,
                                                      unsigned char c) {
  return {1, printable_in_single_byte_locale(ctype_table, c), true};
}

// Decides once for the run how the multibyte locale's characters are read:
// whether undecodable bytes are taken one by one (asked of the locale's
// name, as decode_multibyte_char asks on every such byte), and whether
// decode_utf8_char, which gives what mbrtoc32 gives in a UTF-8 locale, may
// read in its place. All three are asked of the calling thread's locale,
// which mbrtoc32 and iswprint read: a thread in a locale of its own
// (uselocale) gets that locale's reading whatever the global one is.
static inline void set_up_reader(RunState &run) {
  CtypeIdentity locale = thread_ctype_identity();
  run.bytes_are_characters = !locale_name_is_nontrivial(locale.name);
  run.utf8 = !run.bytes_are_characters && ascii_casecmp(locale.charset, "UTF-8") == 0;
  run.printable = printable_set_of_locale(locale);
  run.kept = !run.utf8 && !run.bytes_are_characters && run.printable != nullptr
                 ? kept_decoder_answers_of(*run.printable)
                 : nullptr;
  run.reader_ready = true;
}

// How a multibyte character reads, from the decoder's result on the left
// bytes at character.
[[gnu::always_inline]] static inline CharacterReading
reading_of_result(const RunState &run, size_t result, char32_t decoded, const char *character,
                  size_t left) {
  if (result == static_cast<size_t>(-2)) {
    // Cut short by the end of the argument. The C library also says so of
    // some sequences that can never be completed (GB18030 81 30 27), so
    // the run stops before any byte with a rule of its own, a NUL
    // included: it must not swallow a quote or a backslash.
    size_t length = 1;
    while (length < left && takes_no_rule_of_its_own(character[length]))
      ++length;
    return {length, false, false};
  }
  if (result == static_cast<size_t>(-1))
    return {1, false, false};
  bool printable = run.printable ? set_holds_printable(*run.printable, decoded)
                                 : iswprint(static_cast<wint_t>(decoded)) != 0;
  return {result == 0 ? 1 : result, printable, true};
}

// The character at i of a measured argument in a UTF-8 locale that the
// library's decoder reads. The accelerators of such a locale read their
// characters here too.
static inline CharacterReading read_utf8_character(const QuotePass &pass, size_t i) {
  const char *character = pass.arg + i;
  size_t left = pass.arg_size - i;
  char32_t decoded = 0;
  size_t result =
      decode_utf8_char(&decoded, reinterpret_cast<const unsigned char *>(character), left);
  return reading_of_result(pass.run, result, decoded, character, left);
}

// The character at character, of the left bytes there, as the kept answers
// of the decoder read it; false where they leave it to the decoder: a
// sequence that the first two bytes begin and more bytes may complete.
[[gnu::always_inline]] static inline bool read_kept_character(const RunState &run,
                                                              const char *character, size_t left,
                                                              CharacterReading &reading) {
  using namespace kept_decoding;
  unsigned answer = kept_answer(*run.kept, *run.printable,
                                reinterpret_cast<const unsigned char *>(character), left);
  bool printable = answer & printable_bit;
  switch (answer & kind_mask) {
  case one_byte:
    reading = {1, printable, true};
    return true;
  case two_bytes:
    reading = {2, printable, true};
    return true;
  }
  if (answer == invalid) {
    reading = reading_of_result(run, static_cast<size_t>(-1), 0, character, left);
    return true;
  }
  if (left > 2)
    return false;
  reading = reading_of_result(run, static_cast<size_t>(-2), 0, character, left);
  return true;
}

// The character that starts at i in a multibyte locale. Out of line, so that
// the reading of a single-byte locale stays as small.
[[gnu::noinline]] static inline CharacterReading read_multibyte_character(QuotePass &pass) {
  if (pass.arg_size == SIZE_MAX)
    pass.arg_size = strlen(pass.arg);
  if (pass.setup.hidden_bytes_row == nullptr)
    pass.setup.hidden_bytes_row = hidden_byte_table.of[index_of(hidden_byte_key(pass.setup))];
  RunState &run = pass.run;
  if (!run.reader_ready)
    set_up_reader(run);
  if (run.utf8)
    return read_utf8_character(pass, run.i);
  const char *character = pass.arg + run.i;
  size_t left = pass.arg_size - run.i;
  CharacterReading kept_reading;
  if (run.kept != nullptr && read_kept_character(run, character, left, kept_reading))
    return kept_reading;
  char32_t decoded = 0;
  mbstate_t state;
  memset(&state, 0, sizeof state);
  size_t result =
      decode_multibyte_char_decided(&decoded, character, left, &state, run.bytes_are_characters);
  return reading_of_result(run, result, decoded, character, left);
}

// The character that starts at i, as the locale reads it.
static inline CharacterReading read_character(QuotePass &pass, unsigned char c) {
  if (pass.run.single_byte_locale)
    return single_byte_reading(pass.run.ctype_table, c);
  return read_multibyte_character(pass);
}

// ---- Engine: the pass driver -----------------------------------------------

static inline bool at_end(const QuotePass &pass) {
  return pass.arg_size == SIZE_MAX ? pass.arg[pass.run.i] == '\0' : pass.run.i == pass.arg_size;
}

// True when the end quote starts at i. It is compared only where it can
// occur; an end quote of more than one byte needs the argument's length, and
// where it is read on past i, `asked` is marked as reading the next bytes.
[[gnu::always_inline]] static inline bool end_quote_here(QuotePass &pass, Effect &asked) {
  const PassSetup &setup = pass.setup;
  size_t i = pass.run.i;
  if (pass.arg[i] != setup.end_quote[0])
    return false;
  if (setup.end_quote_len == 1)
    return true;
  asked.reads |= READS_NEXT;
  if (pass.arg_size == SIZE_MAX)
    pass.arg_size = strlen(pass.arg);
  return setup.end_quote_len <= pass.arg_size - i &&
         memcmp(pass.arg + i, setup.end_quote, setup.end_quote_len) == 0;
}

// What applying an effect did: the pass starts over, goes on, or goes on in
// another phase, whose bytes the accelerators above have to choose again.
enum class Applied : unsigned char { start_over, went_on, phase_changed };

// The phase changes when a quoted shell pass meets its first character that
// is not double-quote safe.
static constexpr Applied note_not_double_quote_safe(QuotePass &pass) {
  if (!pass.run.all_double_quote_safe)
    return Applied::went_on;
  pass.run.all_double_quote_safe = false;
  return pass.setup.shell_mode && !pass.setup.omit_outer ? Applied::phase_changed
                                                         : Applied::went_on;
}

// Counting ahead begins at the first single quote of a shell pass, unless a
// character met before has already ruled the STYLE_C form out: the pass then
// stores on, as the run after counting would.
static constexpr void may_count_ahead(RunState &run) {
  if (run.all_double_quote_safe && run.counting == Counting::not_begun && run.store_limit != 0) {
    run.counting = Counting::ahead;
    run.saved_limit = run.store_limit;
    run.store_limit = 0;
  }
}

static constexpr void apply_segment_effect(QuotePass &pass, SegmentEffect segment) {
  switch (segment) {
  case SegmentEffect::keep:
    break;
  case SegmentEffect::open:
    open_dollar_segment(pass);
    break;
  case SegmentEffect::close:
    if (pass.run.in_dollar_segment)
      close_dollar_segment(pass);
    break;
  case SegmentEffect::leave:
    pass.run.in_dollar_segment = false;
    break;
  }
}

// The octal escapes of a character's bytes, at most: a few.
inline constexpr size_t short_octal_escapes = 4;

// Writes `count` argument bytes from `from` as octal escapes, "\\ddd" each.
static constexpr void write_octal_escapes(QuotePass &pass, const char *from, size_t count) {
  // Where they all fit, four bytes at a time.
  if (!std::is_constant_evaluated() && count <= short_octal_escapes &&
      store_room(pass.run) >= 4 * count) {
    char *out = pass.buffer + pass.run.result_len;
    for (size_t k = 0; k < count; ++k)
      __builtin_memcpy(out + 4 * k, octal_escapes.of[static_cast<unsigned char>(from[k])], 4);
    pass.run.result_len += 4 * count;
    return;
  }
  for (size_t k = 0; k < count; ++k)
    write_text(pass, octal_escapes.of[static_cast<unsigned char>(from[k])], 4);
}

// A character's bytes: a few, as a rule, which a loop stores faster than a
// call of memcpy would.
inline constexpr size_t short_copy_at_most = 8;

// What the caller of apply_effect knows of the bytes that its effect copies:
// a character's few, or a run's, which go to memcpy whatever their number,
// so that a run of a short name pays no test of its length.
enum class CopiedBytes : unsigned char { few, run };

template <CopiedBytes copied>
static constexpr void copy_bytes(QuotePass &pass, const char *from, size_t count) {
  if (std::is_constant_evaluated() || (copied == CopiedBytes::few && count <= short_copy_at_most))
    write_text(pass, from, count);
  else
    emit_run(pass, from, count);
}

static constexpr void write_effect_text(QuotePass &pass, const Effect &effect) {
  size_t room = store_room(pass.run);
  // Most effects store one byte: the character itself.
  if (effect.text_len == 1) {
    if (room != 0)
      pass.buffer[pass.run.result_len] = static_cast<char>(effect.text_low);
    pass.run.result_len = add_saturated(pass.run.result_len, 1);
    return;
  }
  size_t stored = effect.text_len < room ? effect.text_len : room;
  for (size_t k = 0; k < stored; ++k)
    pass.buffer[pass.run.result_len + k] = text_byte(effect, static_cast<unsigned>(k));
  pass.run.result_len = add_saturated(pass.run.result_len, effect.text_len);
}

// The one place where a rule's effect changes the run.
template <CopiedBytes copied = CopiedBytes::few>
[[gnu::always_inline]] static constexpr Applied apply_effect(QuotePass &pass,
                                                             const Effect &effect) {
  RunState &run = pass.run;
  if (effect.pass == PassEffect::start_over)
    return Applied::start_over;
  if (effect.pass == PassEffect::may_count_ahead) {
    run.saw_single_quote = true;
    may_count_ahead(run);
  }
  apply_segment_effect(pass, effect.segment);
  if (effect.text_len != 0)
    write_effect_text(pass, effect);
  if (effect.copied != 0) {
    const char *from = pass.arg + run.i;
    if (effect.copied_as_octal)
      write_octal_escapes(pass, from, effect.copied);
    else
      copy_bytes<copied>(pass, from, effect.copied);
  }
  Applied applied = effect.double_quote_safe ? Applied::went_on : note_not_double_quote_safe(pass);
  run.i += effect.consumed;
  return applied;
}

// The effect of the character at i: the end-quote check and the rule of its
// class.
[[gnu::always_inline]] static inline Effect character_effect(QuotePass &pass, unsigned char c) {
  Effect asked{};
  bool ends_quote = pass.setup.check_end_quote && end_quote_here(pass, asked);
  CharacterAt at = {pass.arg, pass.arg_size, pass.run.i, ends_quote};
  Effect effect = rule_effect(pass.setup, at, c, [&pass, c] {
    return pass.assumed_reading ? *pass.assumed_reading : read_character(pass, c);
  });
  effect.reads |= asked.reads;
  return effect;
}

} // namespace quoting_engine

#endif
