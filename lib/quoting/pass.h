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

// Where a pass's output goes: the caller's buffer, and how much of it.
struct OutputSink {
  char *buffer;
  // Bytes produced so far, stored or not; stays at SIZE_MAX once there.
  size_t result_len;
  size_t store_limit;
  size_t saved_limit; // store_limit while counting ahead
};

// The scan's state in one run over the argument.
struct RunState {
  size_t i;
  Counting counting;
  bool in_dollar_segment;
  bool saw_single_quote;
  bool all_double_quote_safe;
  // A character has gone by its rule or by the runs of a multibyte locale,
  // not by a run of plain bytes nor a quote's constant effect: where none
  // has, the STYLE_C form is the argument between its quotes.
  bool took_other_characters;
  // How the locale's characters are read: asked at the call's first byte
  // that a run does not copy (know_the_locale), and for a multibyte locale
  // at the first character that needs it, so that a run of plain bytes pays
  // nothing; kept by every pass of the call, as the locale is the same for
  // them all.
  bool locale_known;
  bool single_byte_locale;
  bool reader_ready;
  bool utf8;                         // the library's own decoder reads the locale
  bool bytes_are_characters;         // decode_multibyte_char's byte-wise fallback
  const unsigned short *ctype_table; // in a single-byte locale
  PrintableSet *printable;           // in a multibyte one; null: ask iswprint
  // The decoder's kept answers, in a locale of another stateless encoding
  // that has a printability set; else null.
  KeptDecoderAnswers *kept;
};

// A pass over the argument: its set-up, which nothing in the pass changes;
// its output; and the scan's state. The accelerators that the runs use are
// the runs' own (quoting/runs.h).
struct QuotePass {
  const PassSetup setup;
  OutputSink out;
  // The argument as the scan has read it: arg_size is SIZE_MAX until a rule
  // needs the length.
  const char *arg;
  size_t arg_size;
  RunState run;
  // Set when the accelerators ask the rules about a byte: how the character
  // reads, in place of asking the locale.
  const CharacterReading *assumed_reading;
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
static constexpr size_t store_room(const OutputSink &out) {
  return out.result_len < out.store_limit ? out.store_limit - out.result_len : 0;
}

// Emits length bytes, checking the limit once for them all.
static inline void emit_run(QuotePass &pass, const char *bytes, size_t length) {
  size_t room = store_room(pass.out);
  // Where they fit, the count cannot pass the limit.
  if (length <= room) {
    memcpy(pass.out.buffer + pass.out.result_len, bytes, length);
    pass.out.result_len += length;
    return;
  }
  if (room != 0)
    memcpy(pass.out.buffer + pass.out.result_len, bytes, room);
  pass.out.result_len = add_saturated(pass.out.result_len, length);
}

// Writes a short text: the quotes and the pieces of escapes.
static constexpr void write_text(QuotePass &pass, const char *text, size_t length) {
  size_t room = store_room(pass.out);
  // Where it fits, as it mostly does, the count cannot pass the limit.
  if (length <= room) {
    for (size_t k = 0; k < length; ++k)
      pass.out.buffer[pass.out.result_len + k] = text[k];
    pass.out.result_len += length;
    return;
  }
  size_t stored = room;
  for (size_t k = 0; k < stored; ++k)
    pass.out.buffer[pass.out.result_len + k] = text[k];
  pass.out.result_len = add_saturated(pass.out.result_len, length);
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

// Asks the locale, once a call, whether its characters are single bytes.
static inline void know_the_locale(RunState &run) {
  if (run.locale_known)
    return;
  run.single_byte_locale = MB_CUR_MAX == 1;
  if (run.single_byte_locale)
    run.ctype_table = libc_internals::character_class_table();
  run.locale_known = true;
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

// What applying an effect did: the pass starts over, goes on, or goes on in
// another phase, whose bytes the runs' accelerators have to choose again.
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
static constexpr void may_count_ahead(RunState &run, OutputSink &out) {
  if (run.all_double_quote_safe && run.counting == Counting::not_begun && out.store_limit != 0) {
    run.counting = Counting::ahead;
    out.saved_limit = out.store_limit;
    out.store_limit = 0;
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
      store_room(pass.out) >= 4 * count) {
    char *out = pass.out.buffer + pass.out.result_len;
    for (size_t k = 0; k < count; ++k)
      __builtin_memcpy(out + 4 * k, octal_escapes.of[static_cast<unsigned char>(from[k])], 4);
    pass.out.result_len += 4 * count;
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
  size_t room = store_room(pass.out);
  // Most effects store one byte: the character itself.
  if (effect.text_len == 1) {
    if (room == 0) {
      pass.out.result_len = add_saturated(pass.out.result_len, 1);
      return;
    }
    pass.out.buffer[pass.out.result_len++] = static_cast<char>(effect.text_low);
    return;
  }
  size_t stored = effect.text_len < room ? effect.text_len : room;
  for (size_t k = 0; k < stored; ++k)
    pass.out.buffer[pass.out.result_len + k] = text_byte(effect, static_cast<unsigned>(k));
  pass.out.result_len = add_saturated(pass.out.result_len, effect.text_len);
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
    may_count_ahead(run, pass.out);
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
  const PassSetup &setup = pass.setup;
  // Whether the end quote starts here is asked as the rules ask it of a
  // character's later bytes; one of more bytes marks what it reads past i.
  Effect asked{};
  const CharacterAt here = {pass.arg, pass.arg_size, pass.run.i, false};
  bool ends_quote = setup.check_end_quote &&
                    here.end_quote_starts_at(asked, setup.end_quote, setup.end_quote_len, 0, 1);
  const CharacterAt at = {pass.arg, pass.arg_size, pass.run.i, ends_quote};
  const auto read = [&pass, c] {
    return pass.assumed_reading ? *pass.assumed_reading : read_character(pass, c);
  };
  Effect effect = rule_effect(RuleContext(setup, at, c, pass.run.in_dollar_segment, read));
  effect.reads |= asked.reads;
  return effect;
}

} // namespace quoting_engine

#endif
