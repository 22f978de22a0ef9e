// The quoting engine's runs: what a kind of pass copies, derived from the
// class rules by the compiler, and the runs that copy plain bytes and UTF-8
// text, write octal escapes, or hand a long pass of binary data to the table
// runs. The scan calls them at every character, so they are inline here.
// Nothing outside the quoting module and its tests includes this header.
#ifndef STAVEL_QUOTING_RUNS_H
#define STAVEL_QUOTING_RUNS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "quoting/pass.h"
#include "quoting/plain_steps.h"

namespace quoting_engine {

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

// Classes of the printable characters of two bytes, which the thirty-two-
// byte steps of the kept runs look up for a whole step at once: a pair is
// vouched for where its lead is among a class's leads and its trailing byte
// among the class's trailing bytes. Learnt in the pass from the kept answers
// of the rows that the steps meet (kept_runs.cpp), reset with the kept
// runs' choice.
inline constexpr unsigned kept_pair_class_count = 4;
struct KeptPairClasses {
  unsigned count;
  ByteNibbleSet leads[kept_pair_class_count];
  ByteNibbleSet trailing[kept_pair_class_count];
  uint32_t examined[8]; // a bit for each lead whose row has been learnt
  const unsigned char *arg;
  size_t next_learning; // no row is learnt before this place in arg
};

struct Accelerators {
  PassKind kind;
  // The bytes that the pass copies in runs: its kind's, or own_plain where
  // extra_quoted, the end quote or the trigraph rule take bytes out.
  const PlainBytes *plain;
  FixedOutputsState fixed_outputs;
  size_t next_nul; // of an explicit length at or after i, once looked for
  // The processor's steps for runs of plain bytes, bits of PlainStepsOf:
  // asked at the first long run of a run over the argument, and kept for
  // the rest of it (plain_steps_of).
  unsigned char plain_steps;
  // The plain ASCII bytes, for the thirty-two-byte steps of long UTF-8 runs:
  // made when a run first reaches them in the pass.
  bool ascii_nibbles_made;
  AsciiNibbleSet ascii_nibbles;
  bool kept_choice_made;
  KeptRunChoice kept_choice;
  KeptPairClasses kept_classes;
  // The end quote's one byte where a run leaves it by its derived effect
  // (end_quote_effects), at the cost of writing its text; -1 where none.
  int end_quote_byte;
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

// A pass with the accelerators that its runs use: they are chosen at the
// start of each run and again at a change of phase, which apply_effect
// reports (apply_and_follow below).
struct AcceleratedPass : QuotePass {
  // The set-up is made in place, by set_up(): a pass makes it once.
  template <typename SetUp>
  AcceleratedPass(SetUp set_up, const OutputSink &pass_out, const char *pass_arg,
                  size_t pass_arg_size, const RunState &pass_run)
      : QuotePass{set_up(), pass_out, pass_arg, pass_arg_size, pass_run, nullptr} {}
  Accelerators accel;
};

// ---- Engine: accelerators --------------------------------------------------
//
// Whatever an accelerator knows about a byte comes from running the class
// rules above on it: which bytes a kind of pass stores unchanged (copied in
// runs), and what each byte becomes in a pass of binary data (looked up).

// The set-ups that a kind of pass stands for: each style whose passes fall
// in it, with and without QUOTE_ELIDE_OUTER, with each flag that the kind's
// tables do not tell apart. A byte is plain in the kind when the rules store
// it unchanged in each of them, wherever it stands in the argument and
// however the locale reads it. A rule cannot read the bytes before its own,
// and the bytes after it are enumerated as far as it reads them (see
// holds_whatever_follows), so a probe stands for every argument.
struct ProbeSetup {
  StyleSetup style;
  int flags;
};

// The flags that no kind's tables tell apart; QUOTE_SPLIT_TRIGRAPHS is an
// addition of its own.
inline constexpr int probe_flag_sets[] = {0, QUOTE_ELIDE_NUL};
inline constexpr int probe_setups_at_most =
    2 * style_count * (sizeof probe_flag_sets / sizeof probe_flag_sets[0]);

// How the locales that a kind of pass runs in may read a byte.
enum class LocaleReading : unsigned char {
  // Any multibyte locale: a character's trailing bytes may be ASCII.
  multibyte,
  single_byte,
  // Trailing bytes are 80 to BF, and a byte below 80 is a character alone.
  utf8,
};

// The phases of a shell pass, in which the same byte may fare differently.
enum class ShellPhase : unsigned char {
  bare, // the quotes left out until a byte needs them
  // Quoted, every character so far double-quote safe: a single quote may
  // begin counting ahead, and a byte that is not safe changes the phase.
  quoted_double_quote_safe,
  quoted, // the STYLE_C form ruled out
};

static constexpr ShellPhase shell_phase(const PassSetup &setup, const RunState &run) {
  if (setup.omit_outer)
    return ShellPhase::bare;
  return run.all_double_quote_safe ? ShellPhase::quoted_double_quote_safe : ShellPhase::quoted;
}

enum class StyleFamily : unsigned char { literal, shell, escaping };

static constexpr StyleFamily family_of(QuoteStyle effective) {
  if (effective == STYLE_LITERAL)
    return StyleFamily::literal;
  return in_shell_mode(effective) ? StyleFamily::shell : StyleFamily::escaping;
}

enum class EscapesIn : unsigned char { any, on, off };

// What a kind of pass is: the family of its styles, and in the shell the
// phase, the escapes and the locale's reading that its tables may rely on.
struct PassKindKey {
  StyleFamily family;
  ShellPhase phase;
  EscapesIn escapes;
  LocaleReading reading;
};

inline constexpr LocaleReading any_multibyte = LocaleReading::multibyte;

inline constexpr PassKindKey pass_kinds[KIND_COUNT] = {
    // KIND_LITERAL
    {StyleFamily::literal, ShellPhase::quoted, EscapesIn::any, any_multibyte},
    // KIND_SHELL_BARE
    {StyleFamily::shell, ShellPhase::bare, EscapesIn::any, any_multibyte},
    // KIND_SHELL_QUOTED
    {StyleFamily::shell, ShellPhase::quoted_double_quote_safe, EscapesIn::any, any_multibyte},
    // KIND_SHELL_UNSAFE_ESCAPES
    {StyleFamily::shell, ShellPhase::quoted, EscapesIn::on, any_multibyte},
    // KIND_SHELL_UNSAFE_MULTIBYTE
    {StyleFamily::shell, ShellPhase::quoted, EscapesIn::off, any_multibyte},
    // KIND_SHELL_UNSAFE_SINGLE_BYTE
    {StyleFamily::shell, ShellPhase::quoted, EscapesIn::off, LocaleReading::single_byte},
    // KIND_SHELL_UNSAFE_UTF8
    {StyleFamily::shell, ShellPhase::quoted, EscapesIn::off, LocaleReading::utf8},
    // KIND_ESCAPING
    {StyleFamily::escaping, ShellPhase::quoted, EscapesIn::any, any_multibyte},
};

// What a pass's own set-up may add to its kind's: the byte a member of
// extra_quoted where the set counts, the end quote beginning at it where the
// pass looks for it, the rule of trigraphs in force.
enum class PassAddition : unsigned char { none, extra_quoted, end_quote, trigraphs };

// What the probes of a kind start from: its set-ups, found in the styles'
// traits (every style, with the flag and without, that falls in the kind).
struct PassKindTraits {
  PassAddition addition; // made to each of the set-ups
  bool shell_mode;
  bool all_double_quote_safe; // at the start of the probe
  bool must_stay_double_quote_safe;
  LocaleReading reading;
  ProbeSetup setups[probe_setups_at_most];
  int setup_count;
};

static constexpr bool falls_in(const PassKindKey &key, const StyleSetup &setup) {
  if (family_of(setup.style) != key.family)
    return false;
  if (key.family != StyleFamily::shell)
    return true;
  if ((key.phase == ShellPhase::bare) != setup.omit_outer)
    return false;
  return key.escapes == EscapesIn::any || (key.escapes == EscapesIn::on) == setup.use_escapes;
}

static constexpr bool same_probe_setup(const ProbeSetup &a, const ProbeSetup &b) {
  return a.flags == b.flags && a.style.style == b.style.style &&
         a.style.use_escapes == b.style.use_escapes && a.style.omit_outer == b.style.omit_outer &&
         a.style.shell_mode == b.style.shell_mode && a.style.extra_counts == b.style.extra_counts;
}

// Where the kind's passes write their quotes and escapes: the set-ups that
// octal runs are derived in.
static constexpr bool writes_quotes_and_escapes(const ProbeSetup &probe) {
  return probe.style.use_escapes && !probe.style.omit_outer;
}

static constexpr PassKindTraits traits_of_kind(const PassKindKey &key) {
  PassKindTraits traits{};
  traits.shell_mode = key.family == StyleFamily::shell;
  traits.all_double_quote_safe = !traits.shell_mode || key.phase != ShellPhase::quoted;
  traits.must_stay_double_quote_safe =
      traits.shell_mode && key.phase == ShellPhase::quoted_double_quote_safe;
  traits.reading = key.reading;
  for (const StyleTraits &style : style_traits)
    for (bool elide_outer : {false, true}) {
      StyleSetup setup = style_setup(style, elide_outer);
      if (!falls_in(key, setup))
        continue;
      for (int flags : probe_flag_sets) {
        ProbeSetup probe = {setup, flags | (elide_outer ? QUOTE_ELIDE_OUTER : 0)};
        bool known = false;
        for (int s = 0; s < traits.setup_count; ++s)
          known = known || same_probe_setup(traits.setups[s], probe);
        if (!known)
          traits.setups[traits.setup_count++] = probe;
      }
    }
  return traits;
}

static constexpr PassKindTraits make_pass_kind_traits(PassKind kind,
                                                      PassAddition addition = PassAddition::none) {
  PassKindTraits traits = traits_of_kind(pass_kinds[kind]);
  traits.addition = addition;
  return traits;
}

// The derived tables, made once, by the compiler; they depend on no locale.
struct DerivedTables {
  PlainBytes plain[KIND_COUNT];
  // The effect of a single quote after another byte in each kind of shell
  // pass, where it is always the same; single_quote_known is false where it
  // is not.
  Effect single_quote_effect[KIND_COUNT];
  bool single_quote_known[KIND_COUNT];
  // The one effect that every kind where it is known gives the single
  // quote: a constant, so that applying it costs what writing its text does.
  Effect shared_single_quote_effect;
  // The kinds that store a printable UTF-8 character of two to four bytes
  // unchanged, wherever it stands: their runs take such characters too.
  bool copies_printable_utf8[KIND_COUNT];
};

// The set-up of a probe of the kind; the caller points extra_quoted, where
// the addition is that set, at a set that holds every byte.
static constexpr PassSetup probe_setup_of(const PassKindTraits &traits,
                                          const ProbeSetup &probe_setup) {
  PassSetup setup{};
  static_cast<StyleSetup &>(setup) = probe_setup.style;
  setup.flags = probe_setup.flags;
  setup.extra_quoted = nullptr;
  setup.extra_counts = false;
  setup.check_end_quote = false;
  setup.opening = setup.end_quote = traits.shell_mode ? "'" : "\"";
  setup.opening_len = setup.end_quote_len = setup.style == STYLE_LITERAL ? 0 : 1;
  switch (traits.addition) {
  case PassAddition::none:
    break;
  case PassAddition::extra_quoted:
    setup.extra_counts = true;
    break;
  case PassAddition::end_quote:
    setup.check_end_quote = true;
    break;
  case PassAddition::trigraphs:
    setup.flags |= QUOTE_SPLIT_TRIGRAPHS;
    break;
  }
  return setup;
}

// A set of a probe's own, that holds every byte: the address of a global one
// is no constant where the compiler may not assume it is not null.
struct EveryByte {
  uint32_t words[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
};

// The set-up of a probe of the kind, its extra set (where it counts) the
// one given.
static constexpr PassSetup probe_setup_of(const PassKindTraits &traits,
                                          const ProbeSetup &probe_setup,
                                          const EveryByte &every_byte) {
  PassSetup setup = probe_setup_of(traits, probe_setup);
  if (setup.extra_counts)
    setup.extra_quoted = every_byte.words;
  return setup;
}

// The rule's effect on arg[i] in a probe of the kind with that set-up, the
// character read as reading, in a state of the segment. Where the addition
// is the end quote, it begins at every byte probed.
static constexpr Effect probe_effect_in(const PassKindTraits &traits, const PassSetup &setup,
                                        const char *arg, size_t arg_size, size_t i,
                                        const CharacterReading &reading, bool in_dollar_segment) {
  const CharacterAt at = {arg, arg_size, i, traits.addition == PassAddition::end_quote};
  const auto read = [&reading] { return reading; };
  return rule_effect(
      RuleContext(setup, at, static_cast<unsigned char>(arg[i]), in_dollar_segment, read));
}

static constexpr Effect probe_effect(const PassKindTraits &traits, const ProbeSetup &probe_setup,
                                     const char *arg, size_t arg_size, size_t i,
                                     const CharacterReading &reading) {
  const EveryByte every_byte;
  return probe_effect_in(traits, probe_setup_of(traits, probe_setup, every_byte), arg, arg_size, i,
                         reading, false);
}

// True when an effect writes the `length` bytes at `character` unchanged,
// consumes just them and asks nothing more of the pass; must_stay_safe: and
// the character is double-quote safe.
static constexpr bool stores_unchanged(const Effect &effect, const char *character, size_t length,
                                       bool must_stay_safe) {
  if (effect.pass != PassEffect::go_on || effect.consumed != length || effect.copied_as_octal ||
      effect.segment == SegmentEffect::open || (must_stay_safe && !effect.double_quote_safe))
    return false;
  if (effect.copied == length && effect.text_len == 0)
    return true;
  return effect.copied == 0 && length == 1 && effect.text_len == 1 &&
         text_byte(effect, 0) == character[0];
}

// The rule's effect on the character at i, as holds_whatever_follows asks
// for it in a probe of the kind; the set-up made once for all the probes.
template <typename Holds>
static constexpr bool holds_whatever_follows(const PassKindTraits &traits,
                                             const ProbeSetup &probe_setup, ProbeArgument &arg,
                                             size_t i, const CharacterReading &reading,
                                             const Holds &holds) {
  const EveryByte every_byte;
  const PassSetup setup = probe_setup_of(traits, probe_setup, every_byte);
  return holds_whatever_follows(
      arg, i, reading.length,
      [&](const ProbeArgument &probe) {
        return probe_effect_in(traits, setup, probe.bytes, probe.end, i, reading,
                               probe.in_dollar_segment);
      },
      holds);
}

// True when the rule of the character at i, the last of the argument's
// `arg_size` bytes, stores its bytes unchanged, consumes just them and leaves
// the state that the scan keeps as it was, whatever follows it.
static constexpr bool rule_stores_unchanged(const PassKindTraits &traits,
                                            const ProbeSetup &probe_setup, const char *bytes,
                                            size_t arg_size, size_t i,
                                            const CharacterReading &reading) {
  ProbeArgument arg = probe_argument(bytes, arg_size);
  const bool must_stay_safe = traits.must_stay_double_quote_safe;
  return holds_whatever_follows(traits, probe_setup, arg, i, reading, [&](const Effect &effect) {
    return stores_unchanged(effect, bytes + i, reading.length, must_stay_safe);
  });
}

// The readings that a character of length bytes may be given: printable,
// decoded but not printable, and bytes that decode to no character.
struct CharacterReadings {
  CharacterReading of[3];
};

static constexpr CharacterReadings readings_of_length(size_t length) {
  return {{{length, true, true}, {length, false, true}, {length, false, false}}};
}

// Whether the character of length bytes (at most four) is stored unchanged
// in every set-up of the kind and every reading, first (alone, or before any
// byte) and inside.
static constexpr bool character_is_plain(const PassKindTraits &traits, const char *character,
                                         size_t length) {
  char inside[5] = {'x'};
  for (size_t k = 0; k < length; ++k)
    inside[k + 1] = character[k];
  for (int s = 0; s < traits.setup_count; ++s)
    for (const CharacterReading &reading : readings_of_length(length).of)
      if (!rule_stores_unchanged(traits, traits.setups[s], character, length, 0, reading) ||
          !rule_stores_unchanged(traits, traits.setups[s], inside, length + 1, 1, reading))
        return false;
  return true;
}

static constexpr bool one_byte_is_plain(const PassKindTraits &traits, unsigned char byte) {
  const char character[] = {static_cast<char>(byte)};
  return character_is_plain(traits, character, 1);
}

// A byte of every class but NUL, which no charset has inside a character:
// the trailing bytes that a probe gives a character of two bytes, as the
// rules tell a character's later bytes apart only by the rules of their
// classes.
inline constexpr ClassBytes trailing_class_bytes = bytes_of_every_class(1);

// The byte as the first of a character of two bytes with that second byte.
static constexpr bool leading_byte_is_plain(const PassKindTraits &traits, unsigned char byte,
                                            char trailing) {
  const char character[] = {static_cast<char>(byte), trailing};
  return character_is_plain(traits, character, 2);
}

// Every byte from 80 up is of one class, so one lead stands for them all
// before a second byte of every class.
static_assert(
    [] {
      for (unsigned byte = 0x80; byte < 256; ++byte)
        if (byte_classes.of[byte] != byte_classes.of[0x80])
          return false;
      return true;
    }(),
    "the leads of multibyte characters are no longer of one class");

static constexpr bool leads_plain_before_every_class(const PassKindTraits &traits) {
  for (int t = 0; t < trailing_class_bytes.count; ++t)
    if (!leading_byte_is_plain(traits, 0x80, static_cast<char>(trailing_class_bytes.of[t])))
      return false;
  return true;
}

// In a UTF-8 locale: a byte from C0 up as the first of a character of two to
// four bytes, whose trailing bytes are continuation bytes (none of which is
// ASCII, so any two of them stand for all). A byte from 80 to BF never
// starts a character.
static constexpr bool utf8_leading_byte_is_plain(const PassKindTraits &traits, unsigned char byte) {
  if (byte < 0xC0)
    return true;
  const char b = static_cast<char>(byte);
  for (size_t length = 2; length <= 4; ++length)
    for (char trailing : {'\x80', '\xBF'}) {
      const char character[] = {b, trailing, trailing, trailing};
      if (!character_is_plain(traits, character, length))
        return false;
    }
  return true;
}

// A run copies a character byte by byte. Where a character can be longer
// than one byte, a byte above 7F may start one, and its run then holds its
// trailing bytes too: so in most multibyte locales it is plain only where
// every byte but NUL is. In UTF-8 the trailing bytes are above 7F too, and
// it is enough that the byte is plain as every character it may start.
// alone: whether each byte is plain as a character of one byte.
static constexpr void derive_plain_bytes(const PassKindTraits &traits, const bool *alone,
                                         PlainBytes &plain) {
  plain.of[0] = false; // it ends an unmeasured argument
  bool every_byte_plain = true;
  for (unsigned byte = 1; byte < 256; ++byte) {
    plain.of[byte] = alone[byte];
    every_byte_plain = every_byte_plain && plain.of[byte];
  }
  const bool leads_may_be_plain = traits.reading == LocaleReading::multibyte && every_byte_plain &&
                                  leads_plain_before_every_class(traits);
  for (unsigned byte = 0x80; byte < 256; ++byte) {
    const unsigned char b = static_cast<unsigned char>(byte);
    switch (traits.reading) {
    case LocaleReading::single_byte:
      break;
    case LocaleReading::utf8:
      plain.of[byte] = plain.of[byte] && utf8_leading_byte_is_plain(traits, b);
      break;
    case LocaleReading::multibyte:
      plain.of[byte] =
          plain.of[byte] && leads_may_be_plain && leading_byte_is_plain(traits, b, 'a');
      break;
    }
  }
}

static constexpr PlainSearch search_for(const PlainBytes &plain) {
  bool all_but_quote = true;
  for (unsigned byte = 1; byte < 256; ++byte)
    if (!plain.of[byte] && byte != '\'')
      all_but_quote = false;
  if (!all_but_quote)
    return PlainSearch::by_table;
  return plain.of[static_cast<unsigned char>('\'')] ? PlainSearch::up_to_nul
                                                    : PlainSearch::up_to_single_quote;
}

// Between the quotes of a shell pass, and in the escaping styles, runs are as
// long as the text: the kind searches its table in steps where the C library
// has no search for it. A bare shell pass ends at the first blank.
static constexpr bool searched_in_steps(PassKind kind) {
  const PassKindKey &key = pass_kinds[kind];
  return key.family == StyleFamily::escaping ||
         (key.family == StyleFamily::shell && key.phase != ShellPhase::bare);
}

static constexpr void choose_search(PlainBytes &plain, PassKind kind) {
  plain.search = search_for(plain);
  if (plain.search == PlainSearch::by_table && searched_in_steps(kind)) {
    plain.search = PlainSearch::by_steps;
    plain.in_steps = byte_nibble_set_of(plain.of);
    plain.wider_steps_late = kind == KIND_SHELL_QUOTED;
  }
  // The copying steps take the runs between single quotes.
  if (plain.search == PlainSearch::up_to_single_quote)
    plain.in_steps = byte_nibble_set_of(plain.of);
}

// The effect of the rule of a single quote in a kind of shell pass, when it
// is one wherever the quote stands and the driver applies it the same way
// inside a $'...' segment and outside: it consumes the quote alone, leaves no
// segment open and begins no counting. The run applies it at any place and
// before any byte, so the rule must read neither, nor the segment, in any
// set-up of the kind, first or inside; and the extra set must count in none
// of them, as the probes leave it out. Outside the shell the end quote may be
// a single quote, and the plain bytes cover the rest.
static constexpr void derive_single_quote_effect(DerivedTables &tables, PassKind kind) {
  const PassKindTraits traits = make_pass_kind_traits(kind);
  tables.single_quote_known[kind] = false;
  if (!traits.shell_mode)
    return;
  const char arg[] = {'x', '\''}, first[] = {'\''};
  const CharacterReading reading = {1, true, true};
  Effect effect = probe_effect(traits, traits.setups[0], arg, 2, 1, reading);
  if (effect.reads != 0 || effect.reads_ahead != 0)
    return;
  for (int s = 0; s < traits.setup_count; ++s)
    if (traits.setups[s].style.extra_counts ||
        !(probe_effect(traits, traits.setups[s], arg, 2, 1, reading) == effect) ||
        !(probe_effect(traits, traits.setups[s], first, 1, 0, reading) == effect))
      return;
  char first_text[8] = {};
  size_t first_len = 0;
  for (bool in_dollar_segment : {false, true}) {
    char out[sizeof first_text] = {};
    QuotePass probe = {
        probe_setup_of(traits, traits.setups[0]), {out, 0, sizeof out, 0}, arg, 2, {}, nullptr};
    probe.run.i = 1;
    probe.run.all_double_quote_safe = traits.all_double_quote_safe;
    probe.run.in_dollar_segment = in_dollar_segment;
    if (apply_effect(probe, effect) == Applied::start_over)
      return;
    const RunState &run = probe.run;
    const size_t written = probe.out.result_len;
    if (run.i != 2 || run.in_dollar_segment || run.counting != Counting::not_begun ||
        written > sizeof out || (in_dollar_segment && written != first_len))
      return;
    for (size_t k = 0; k < written; ++k) {
      if (in_dollar_segment && first_text[k] != out[k])
        return;
      first_text[k] = out[k];
    }
    first_len = written;
  }
  tables.single_quote_effect[kind] = effect;
  tables.single_quote_known[kind] = true;
}

// The effect of a single quote in KIND_SHELL_QUOTED, where counting ahead
// may begin: the same in every set-up of the kind, first or inside, where
// extra_quoted never counts, and reading nothing but the quote, so that the
// run applies it as the rule would, without asking the rule.
struct CountingQuoteEffect {
  Effect effect;
  bool known;
};

static constexpr CountingQuoteEffect derive_counting_quote_effect() {
  const PassKindTraits traits = make_pass_kind_traits(KIND_SHELL_QUOTED);
  const char first[] = {'\''}, inside[] = {'x', '\''};
  const CharacterReading reading = {1, true, true};
  const Effect effect = probe_effect(traits, traits.setups[0], inside, 2, 1, reading);
  for (int s = 0; s < traits.setup_count; ++s)
    if (traits.setups[s].style.extra_counts ||
        !(probe_effect(traits, traits.setups[s], first, 1, 0, reading) == effect) ||
        !(probe_effect(traits, traits.setups[s], inside, 2, 1, reading) == effect))
      return {};
  return {effect, effect.reads == 0 && effect.reads_ahead == 0 &&
                      effect.pass != PassEffect::start_over && effect.consumed == 1};
}

QUOTING_DERIVED(CountingQuoteEffect, counting_quote_effect, derive_counting_quote_effect())

// The single quote starts a bare shell pass over, in every set-up of its
// kind, first or inside: the scan starts over there without asking the rule.
QUOTING_DERIVED(bool, bare_single_quote_starts_over, [] {
  const PassKindTraits traits = make_pass_kind_traits(KIND_SHELL_BARE);
  const char first[] = {'\''}, inside[] = {'x', '\''};
  const CharacterReading reading = {1, true, true};
  for (int s = 0; s < traits.setup_count; ++s)
    if (probe_effect(traits, traits.setups[s], first, 1, 0, reading).pass !=
            PassEffect::start_over ||
        probe_effect(traits, traits.setups[s], inside, 2, 1, reading).pass !=
            PassEffect::start_over)
      return false;
  return true;
}())
static_assert(bare_single_quote_starts_over,
              "rule_single_quote: the single quote no longer starts a bare shell pass over");

// Whether the pass starts over at c, known without the rule.
static constexpr bool starts_over_at(const AcceleratedPass &pass, unsigned char c) {
  return c == '\'' && !by_rules_alone(pass) && pass.accel.kind == KIND_SHELL_BARE;
}
static_assert(counting_quote_effect.known,
              "rule_single_quote: the single quote of a quoted shell pass reads more than "
              "itself; its runs stop for its rule");

// Whether each byte of a quarter of the byte values is plain as a character
// of one byte in the kind with the addition: a constant expression for each
// quarter, so that each stays within the compilers' limit on the steps of
// one.
struct QuarterPlain {
  bool of[64];
};

template <PassKind kind, PassAddition addition, unsigned quarter>
static constexpr QuarterPlain plain_alone_in_quarter() {
  QuarterPlain plain{};
  const PassKindTraits traits = make_pass_kind_traits(kind, addition);
  for (unsigned k = 0; k < 64; ++k) {
    const unsigned byte = quarter * 64 + k;
    plain.of[k] = byte != 0 && one_byte_is_plain(traits, static_cast<unsigned char>(byte));
  }
  return plain;
}

template <PassKind kind, PassAddition addition, unsigned quarter>
inline constexpr QuarterPlain plain_alone_in = plain_alone_in_quarter<kind, addition, quarter>();

template <PassKind kind, PassAddition addition = PassAddition::none>
static constexpr PlainBytes plain_bytes_of_kind() {
  const QuarterPlain *quarters[] = {
      &plain_alone_in<kind, addition, 0>, &plain_alone_in<kind, addition, 1>,
      &plain_alone_in<kind, addition, 2>, &plain_alone_in<kind, addition, 3>};
  bool alone[256] = {};
  for (unsigned byte = 0; byte < 256; ++byte)
    alone[byte] = quarters[byte / 64]->of[byte % 64];
  PlainBytes plain{};
  derive_plain_bytes(make_pass_kind_traits(kind, addition), alone, plain);
  choose_search(plain, kind);
  return plain;
}

// The kind's plain bytes less the byte, where the addition to the kind's
// set-up that plain_with stands for takes it out.
static constexpr PlainBytes taken_out_where(PassKind kind, PlainBytes plain,
                                            const PlainBytes &plain_with, char byte) {
  const unsigned char b = static_cast<unsigned char>(byte);
  plain.of[b] = plain.of[b] && plain_with.of[b];
  choose_search(plain, kind);
  return plain;
}

// A printable UTF-8 character of each length, first and after another byte,
// as a kind's rules store it. Its trailing bytes are continuation bytes, 80
// to BF, which no byte-reading shell takes for anything else.
static constexpr bool stores_printable_utf8_unchanged(const PassKindTraits &traits) {
  const char *const characters[] = {"\xC3\xA9", "\xE6\x96\x87", "\xF0\x9F\x98\x80"};
  for (const char *character : characters) {
    size_t length = 0;
    char first[5] = {}, inside[6] = {'x'};
    for (; character[length] != '\0'; ++length)
      first[length] = inside[length + 1] = character[length];
    const CharacterReading reading = {length, true, true};
    for (int s = 0; s < traits.setup_count; ++s)
      if (!rule_stores_unchanged(traits, traits.setups[s], first, length, 0, reading) ||
          !rule_stores_unchanged(traits, traits.setups[s], inside, length + 1, 1, reading))
        return false;
  }
  return true;
}

static constexpr DerivedTables derive_tables(const PlainBytes (&plain)[KIND_COUNT]) {
  DerivedTables tables{};
  for (int kind = 0; kind < KIND_COUNT; ++kind) {
    tables.plain[kind] = plain[kind];
    tables.copies_printable_utf8[kind] =
        make_pass_kind_traits(static_cast<PassKind>(kind)).reading != LocaleReading::single_byte &&
        stores_printable_utf8_unchanged(make_pass_kind_traits(static_cast<PassKind>(kind)));
    derive_single_quote_effect(tables, static_cast<PassKind>(kind));
  }
  bool shared_found = false;
  for (int kind = 0; kind < KIND_COUNT; ++kind) {
    if (!tables.single_quote_known[kind])
      continue;
    if (!shared_found) {
      tables.shared_single_quote_effect = tables.single_quote_effect[kind];
      shared_found = true;
    } else if (!(tables.single_quote_effect[kind] == tables.shared_single_quote_effect)) {
      tables.single_quote_known[kind] = false;
    }
  }
  return tables;
}

// Each kind's table is a constant expression of its own, which keeps every
// one of them within the compiler's limit on the steps of one.
QUOTING_DERIVED(PlainBytes, literal_plain_bytes, plain_bytes_of_kind<KIND_LITERAL>())
QUOTING_DERIVED(PlainBytes, shell_bare_plain_bytes, plain_bytes_of_kind<KIND_SHELL_BARE>())
QUOTING_DERIVED(PlainBytes, shell_quoted_plain_bytes, plain_bytes_of_kind<KIND_SHELL_QUOTED>())
QUOTING_DERIVED(PlainBytes, shell_unsafe_escapes_plain_bytes,
                plain_bytes_of_kind<KIND_SHELL_UNSAFE_ESCAPES>())
QUOTING_DERIVED(PlainBytes, shell_unsafe_multibyte_plain_bytes,
                plain_bytes_of_kind<KIND_SHELL_UNSAFE_MULTIBYTE>())
QUOTING_DERIVED(PlainBytes, shell_unsafe_single_byte_plain_bytes,
                plain_bytes_of_kind<KIND_SHELL_UNSAFE_SINGLE_BYTE>())
QUOTING_DERIVED(PlainBytes, shell_unsafe_utf8_plain_bytes,
                plain_bytes_of_kind<KIND_SHELL_UNSAFE_UTF8>())
QUOTING_DERIVED(PlainBytes, escaping_plain_bytes, plain_bytes_of_kind<KIND_ESCAPING>())
inline constexpr PlainBytes kind_plain_bytes[KIND_COUNT] = {
    literal_plain_bytes,
    shell_bare_plain_bytes,
    shell_quoted_plain_bytes,
    shell_unsafe_escapes_plain_bytes,
    shell_unsafe_multibyte_plain_bytes,
    shell_unsafe_single_byte_plain_bytes,
    shell_unsafe_utf8_plain_bytes,
    escaping_plain_bytes,
};

QUOTING_DERIVED(DerivedTables, derived, derive_tables(kind_plain_bytes))
static_assert(derived.single_quote_known[KIND_SHELL_UNSAFE_ESCAPES] &&
                  derived.single_quote_known[KIND_SHELL_UNSAFE_MULTIBYTE] &&
                  derived.single_quote_known[KIND_SHELL_UNSAFE_SINGLE_BYTE] &&
                  derived.single_quote_known[KIND_SHELL_UNSAFE_UTF8],
              "rule_single_quote: the quote of a quoted shell pass no longer has one effect "
              "wherever it stands; its runs stop for its rule");

// The bytes that each kind has plain with each addition to its set-up: of
// those plain in the kind, an addition takes out the ones that these lack.
// One constant expression for each, as above.
template <PassAddition addition> struct PlainBytesWith { PlainBytes of[KIND_COUNT]; };

#ifdef QUOTING_DERIVING
template <PassKind kind, PassAddition addition>
inline constexpr PlainBytes plain_bytes_with = plain_bytes_of_kind<kind, addition>();

template <PassAddition addition> constexpr PlainBytesWith<addition> plain_bytes_with_each() {
  return {{
      plain_bytes_with<KIND_LITERAL, addition>,
      plain_bytes_with<KIND_SHELL_BARE, addition>,
      plain_bytes_with<KIND_SHELL_QUOTED, addition>,
      plain_bytes_with<KIND_SHELL_UNSAFE_ESCAPES, addition>,
      plain_bytes_with<KIND_SHELL_UNSAFE_MULTIBYTE, addition>,
      plain_bytes_with<KIND_SHELL_UNSAFE_SINGLE_BYTE, addition>,
      plain_bytes_with<KIND_SHELL_UNSAFE_UTF8, addition>,
      plain_bytes_with<KIND_ESCAPING, addition>,
  }};
}
#endif

QUOTING_DERIVED(PlainBytesWith<PassAddition::extra_quoted>, plain_unless_extra_quoted,
                plain_bytes_with_each<PassAddition::extra_quoted>())
QUOTING_DERIVED(PlainBytesWith<PassAddition::end_quote>, plain_unless_end_quote,
                plain_bytes_with_each<PassAddition::end_quote>())
QUOTING_DERIVED(PlainBytesWith<PassAddition::trigraphs>, plain_with_trigraphs,
                plain_bytes_with_each<PassAddition::trigraphs>())

#ifndef QUOTING_DERIVING
// The same tables, read back from those derived.
template <PassKind kind, PassAddition addition>
inline constexpr PlainBytes plain_bytes_with =
    addition == PassAddition::none           ? kind_plain_bytes[kind]
    : addition == PassAddition::extra_quoted ? plain_unless_extra_quoted.of[kind]
    : addition == PassAddition::end_quote    ? plain_unless_end_quote.of[kind]
                                             : plain_with_trigraphs.of[kind];
#endif

// KIND_ESCAPING where the commonest end quotes begin.
inline constexpr PlainBytes escaping_but_double_quote = taken_out_where(
    KIND_ESCAPING, kind_plain_bytes[KIND_ESCAPING], plain_unless_end_quote.of[KIND_ESCAPING], '"');
inline constexpr PlainBytes escaping_but_single_quote = taken_out_where(
    KIND_ESCAPING, kind_plain_bytes[KIND_ESCAPING], plain_unless_end_quote.of[KIND_ESCAPING], '\'');

inline constexpr PlainBytes no_plain_bytes = {};

// The runs of an unmeasured argument stop at its NUL by the table alone
// (run_end_before_nul), and a pass's own table only takes bytes out of these.
static_assert(
    [] {
      for (int kind = 0; kind < KIND_COUNT; ++kind)
        if (derived.plain[kind].of[0] || plain_unless_extra_quoted.of[kind].of[0] ||
            plain_unless_end_quote.of[kind].of[0] || plain_with_trigraphs.of[kind].of[0])
          return false;
      return !escaping_but_double_quote.of[0] && !escaping_but_single_quote.of[0];
    }(),
    "a table of plain bytes has NUL plain");

// The effect of a byte that is the whole end quote, where it is the same in
// every set-up of KIND_ESCAPING that writes its quotes and escapes and reads
// nothing of the byte's place or of the bytes after it: a run then leaves
// that byte at the cost of writing its text.
struct EndQuoteEffect {
  Effect effect;
  bool known;
};

static constexpr EndQuoteEffect derive_end_quote_effect(char byte) {
  const PassKindTraits traits = make_pass_kind_traits(KIND_ESCAPING, PassAddition::end_quote);
  const char arg[] = {'x', byte};
  const CharacterReading reading = {1, true, true};
  EndQuoteEffect found{};
  bool probed = false;
  for (int s = 0; s < traits.setup_count; ++s) {
    if (!writes_quotes_and_escapes(traits.setups[s]))
      continue;
    Effect effect = probe_effect(traits, traits.setups[s], arg, 2, 1, reading);
    if (probed && !(effect == found.effect))
      return {};
    found.effect = effect;
    probed = true;
  }
  found.known = probed && found.effect.pass == PassEffect::go_on && found.effect.consumed == 1 &&
                found.effect.copied == 0 && found.effect.reads == 0;
  return found;
}

// The end quotes of STYLE_C and of STYLE_LOCALE in most locales.
struct EndQuoteEffects {
  EndQuoteEffect double_quote = derive_end_quote_effect('"');
  EndQuoteEffect single_quote = derive_end_quote_effect('\'');
};

QUOTING_DERIVED(EndQuoteEffects, end_quote_effects, EndQuoteEffects{})
static_assert(end_quote_effects.double_quote.known,
              "rule_shell_special: the end quote \" no longer has one effect; its runs stop for "
              "its rule");
static_assert(end_quote_effects.single_quote.known,
              "rule_single_quote: the end quote ' no longer has one effect; its runs stop for "
              "its rule");

// Where the pass's end quote is that one byte, runs leave it by its derived
// effect. Called where the pass's own set-up adds nothing that the
// derivation did not see: no trigraph rule, no extra set, KIND_ESCAPING.
static constexpr void may_leave_by_end_quote_effect(Accelerators &accel, const PassSetup &setup) {
  if (setup.end_quote_len == 1 && !setup.omit_outer)
    accel.end_quote_byte = static_cast<unsigned char>(setup.end_quote[0]);
}

// Whether the library's decoder reads the multibyte locale: asked of the
// locale at most once a run, and only by a kind that depends on it.
static inline bool reads_utf8(AcceleratedPass &pass) {
  if (!pass.run.reader_ready)
    set_up_reader(pass.run);
  return pass.run.utf8;
}

// The kind of pass where its set-up and its phase decide it; KIND_COUNT
// where the locale's reading does too.
static constexpr PassKind kind_of_set_up(const PassSetup &setup, const RunState &run) {
  if (setup.style == STYLE_LITERAL)
    return KIND_LITERAL;
  if (!setup.shell_mode)
    return KIND_ESCAPING;
  switch (shell_phase(setup, run)) {
  case ShellPhase::bare:
    return KIND_SHELL_BARE;
  case ShellPhase::quoted_double_quote_safe:
    return KIND_SHELL_QUOTED;
  case ShellPhase::quoted:
    break;
  }
  return setup.use_escapes ? KIND_SHELL_UNSAFE_ESCAPES : KIND_COUNT;
}

static inline PassKind kind_of(AcceleratedPass &pass) {
  PassKind kind = kind_of_set_up(pass.setup, pass.run);
  if (kind != KIND_COUNT)
    return kind;
  know_the_locale(pass.run);
  if (pass.run.single_byte_locale)
    return KIND_SHELL_UNSAFE_SINGLE_BYTE;
  return reads_utf8(pass) ? KIND_SHELL_UNSAFE_UTF8 : KIND_SHELL_UNSAFE_MULTIBYTE;
}

// A byte that the pass's own set-up takes out of its plain bytes, out of
// the table and the steps' set alike.
static inline void take_out_of_own_plain(PlainBytes &own, unsigned byte) {
  own.of[byte] = false;
  take_out_of_nibble_set(own.in_steps, byte);
}

// Whether the compiler has made the table of KIND_ESCAPING less an end
// quote that begins with end_quote_first; and that table.
static constexpr bool escaping_table_made_less(char end_quote_first) {
  return end_quote_first == '"' || end_quote_first == '\'';
}

static constexpr const PlainBytes *escaping_table_less(char end_quote_first) {
  return end_quote_first == '"' ? &escaping_but_double_quote : &escaping_but_single_quote;
}

// Whether an end quote that begins with the byte, where the pass looks for
// it, takes that byte out of base, a table of the kind.
static constexpr bool end_quote_takes_out(const PlainBytes &base, PassKind kind,
                                          unsigned char first) {
  return base.of[first] && !plain_unless_end_quote.of[kind].of[first];
}

// The table of a pass of the kind whose own set-up takes nothing out of its
// plain bytes but the first byte of its end quote, where it looks for it:
// the compiler's table less that byte where one is made, the kind's own where
// the byte is not in it, and null where the pass needs a table of its own.
// (The address of a global is no constant against null where the compiler
// may not assume it is not null, as under the sanitizers: so the byte is
// asked, not the address.)
static constexpr const PlainBytes *table_less_end_quote(PassKind kind, unsigned char first) {
  if (kind == KIND_ESCAPING && escaping_table_made_less(static_cast<char>(first)))
    return escaping_table_less(static_cast<char>(first));
  const PlainBytes *base = &derived.plain[kind];
  return end_quote_takes_out(*base, kind, first) ? nullptr : base;
}

// Takes that table for a pass that checks its end quote; false where the
// pass needs a table of its own.
static inline bool take_table_less_end_quote(Accelerators &accel, const PassSetup &setup) {
  const PlainBytes *plain =
      table_less_end_quote(accel.kind, static_cast<unsigned char>(setup.end_quote[0]));
  if (plain == nullptr)
    return false;
  // A table made less the quote leaves the runs at it, by its derived effect.
  if (plain != &derived.plain[accel.kind])
    may_leave_by_end_quote_effect(accel, setup);
  accel.plain = plain;
  return true;
}

// The words of an extra_quoted set, ORed together: 0 where it holds no byte.
static inline uint32_t extra_quoted_words(const uint32_t *extra_quoted) {
  uint32_t words = 0;
  for (int w = 0; w < 8; ++w)
    words |= extra_quoted[w];
  return words;
}

// The kind's plain bytes, less those that the pass's own set-up takes out:
// the rule of trigraphs in force, the end quote where the pass looks for it,
// the members of extra_quoted where the set counts; each as the tables above
// say. Each of them escapes a byte on its own, so what they take out together
// is what each takes out. A table of the pass's own is made only where the
// end quote is taken out or the set holds a byte.
static inline void take_out_bytes_of_the_pass(AcceleratedPass &pass) {
  Accelerators &accel = pass.accel;
  const PassSetup &setup = pass.setup;
  const PassKind kind = accel.kind;
  const bool trigraphs = splits_trigraphs(setup);
  unsigned char end_quote_first =
      setup.check_end_quote ? static_cast<unsigned char>(setup.end_quote[0]) : 0;
  uint32_t extra_words =
      setup.extra_quoted && setup.extra_counts ? extra_quoted_words(setup.extra_quoted) : 0;
  if (!trigraphs && extra_words == 0 && setup.check_end_quote &&
      take_table_less_end_quote(accel, setup))
    return;
  const PlainBytes *base = trigraphs ? &plain_with_trigraphs.of[kind] : accel.plain;
  bool end_quote_out = end_quote_takes_out(*base, kind, end_quote_first);
  if (!end_quote_out && extra_words == 0) {
    accel.plain = base;
    return;
  }
  PlainBytes &own = accel.own_plain;
  own = *base;
  // The C library's searches are for fewer bytes left out; the steps' set
  // loses what the table does.
  if (own.search != PlainSearch::by_steps)
    own.search = PlainSearch::by_table;
  if (end_quote_out)
    take_out_of_own_plain(own, end_quote_first);
  const bool *unless_extra_quoted = plain_unless_extra_quoted.of[kind].of;
  for (unsigned w = 0; extra_words != 0 && w < 8; ++w)
    for (uint32_t bits = setup.extra_quoted[w]; bits != 0; bits &= bits - 1) {
      unsigned byte = w * 32 + __builtin_ctz(bits);
      if (!unless_extra_quoted[byte])
        take_out_of_own_plain(own, byte);
    }
  accel.plain = &own;
}

// The bytes that the pass copies in runs, for its kind at this point. Called
// once a pass and at a change of phase, and small, so it goes inline.
[[gnu::always_inline]] static inline void choose_accelerators(AcceleratedPass &pass) {
  Accelerators &accel = pass.accel;
  accel.ascii_nibbles_made = false;
  accel.kept_choice_made = false;
  if (by_rules_alone(pass)) {
    accel.plain = &no_plain_bytes;
    return;
  }
  accel.kind = kind_of(pass);
  accel.plain = &derived.plain[accel.kind];
  accel.end_quote_byte = -1;
  // The end quote, extra_quoted or the trigraph rule may take bytes out;
  // the commonest end quotes alone, as the compiler has.
  const PassSetup &setup = pass.setup;
  bool trigraphs_or_extra = ((setup.flags & QUOTE_SPLIT_TRIGRAPHS) != 0) |
                            (setup.extra_counts & (setup.extra_quoted != nullptr));
  if (!trigraphs_or_extra && setup.check_end_quote && take_table_less_end_quote(accel, setup))
    return;
  if (setup.check_end_quote | trigraphs_or_extra)
    take_out_bytes_of_the_pass(pass);
}

[[gnu::always_inline]] static inline void start_accelerators(AcceleratedPass &pass) {
  Accelerators &accel = pass.accel;
  accel.fixed_outputs = FixedOutputsState::not_made;
  accel.next_nul = 0;
  accel.plain_steps = 0;
  choose_accelerators(pass);
}

// Applies an effect to the pass, and has the accelerators follow a change of
// phase that it makes; false when the pass has to start over.
template <CopiedBytes copied = CopiedBytes::few>
[[gnu::always_inline]] static inline bool apply_and_follow(AcceleratedPass &pass,
                                                           const Effect &effect) {
  Applied applied = apply_effect<copied>(pass, effect);
  if (applied == Applied::phase_changed)
    choose_accelerators(pass);
  return applied != Applied::start_over;
}

// The first position from end on, below limit, whose byte has a zero entry in
// table (limit when there is none), four bytes a step where it can.
template <typename Entry>
static inline size_t run_end_in(const Entry *table, const unsigned char *arg, size_t end,
                                size_t limit) {
  while (limit - end >= 4 && table[arg[end]] && table[arg[end + 1]] && table[arg[end + 2]] &&
         table[arg[end + 3]])
    end += 4;
  while (end < limit && table[arg[end]])
    ++end;
  return end;
}

// The first position from end on whose byte has a zero entry in table, in
// an unmeasured argument: its NUL has one in every table, so nothing past it
// is read.
template <typename Entry>
static inline size_t run_end_before_nul(const Entry *table, const unsigned char *arg, size_t end) {
  // Each byte is looked up once, the one that ends the run too.
  const unsigned char *at = arg + end;
  for (;; at += 4) {
    if (!table[at[0]])
      return static_cast<size_t>(at - arg);
    if (!table[at[1]])
      return static_cast<size_t>(at + 1 - arg);
    if (!table[at[2]])
      return static_cast<size_t>(at + 2 - arg);
    if (!table[at[3]])
      return static_cast<size_t>(at + 3 - arg);
  }
}

enum PlainStepsOf : unsigned char {
  PLAIN_STEPS_ASKED = 1,
  PLAIN_STEPS_WIDE = 2,    // utf8_vector_steps_available
  PLAIN_STEPS_SIXTEEN = 4, // sixteen_byte_steps_available
};

static inline unsigned plain_steps_of(Accelerators &accel) {
  if (accel.plain_steps == 0)
    accel.plain_steps = PLAIN_STEPS_ASKED | (utf8_vector_steps_available() ? PLAIN_STEPS_WIDE : 0) |
                        (sixteen_byte_steps_available() ? PLAIN_STEPS_SIXTEEN : 0);
  return accel.plain_steps;
}

// Whether the processor has been found to have no steps for runs of plain
// bytes: the run then goes by the table alone.
static constexpr bool no_plain_steps(const Accelerators &accel) {
  return accel.plain_steps == PLAIN_STEPS_ASKED;
}

// The end of a run of plain bytes that has taken bytes_before_steps bytes,
// from end on: thirty-two or sixteen bytes a step (sixteen first, up to
// bytes_before_wider_steps, where the table says), then by the table. Where
// the processor has no steps, the pass is told, and goes by the table alone
// from the next run on. Only for a measured argument (plain_run_end sees to
// it). Out of line, so that the scan stays as small.
[[gnu::noinline]] static inline size_t long_plain_run_end(AcceleratedPass &pass, size_t end) {
  using namespace plain_steps;
  const PlainBytes &plain = *pass.accel.plain;
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  const size_t limit = pass.arg_size;
  if (limit - end < sixteen_byte_reach)
    return run_end_in(plain.of, arg, end, limit);
  const unsigned char *at = arg + end;
  const unsigned char *const last = arg + limit;
  const unsigned steps = plain_steps_of(pass.accel);
  if (limit - end >= reach && (steps & PLAIN_STEPS_WIDE)) {
    if (plain.wider_steps_late && (steps & PLAIN_STEPS_SIXTEEN)) {
      const unsigned char *narrow_end =
          limit - end > bytes_before_wider_steps ? at + bytes_before_wider_steps : last;
      at = plain_sixteen_byte_steps_end(at, narrow_end, plain.in_steps);
      if (at != narrow_end || static_cast<size_t>(last - at) < reach)
        return run_end_in(plain.of, arg, static_cast<size_t>(at - arg), limit);
    }
    at = plain_steps_end(at, last, plain.in_steps);
  } else if (steps & PLAIN_STEPS_SIXTEEN) {
    at = plain_sixteen_byte_steps_end(at, last, plain.in_steps);
  }
  return run_end_in(plain.of, arg, static_cast<size_t>(at - arg), limit);
}

// The end of the run of plain bytes that starts at i. The NUL that ends an
// unmeasured argument is never plain, so it ends the run too. Where every
// byte but NUL (and the single quote) is plain, the C library finds the end.
static inline size_t plain_run_end(AcceleratedPass &pass) {
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  size_t end = pass.run.i + 1;
  const char *from = pass.arg + end;
  switch (pass.accel.plain->search) {
  case PlainSearch::up_to_nul: {
    if (pass.arg_size == SIZE_MAX)
      return pass.arg_size = strlen(pass.arg);
    const void *nul = memchr(from, '\0', pass.arg_size - end);
    return nul ? static_cast<size_t>(static_cast<const char *>(nul) - pass.arg) : pass.arg_size;
  }
  case PlainSearch::up_to_single_quote: {
    if (pass.arg_size == SIZE_MAX)
      return end + strcspn(from, "'");
    size_t &next_nul = pass.accel.next_nul;
    if (next_nul < end) {
      const void *nul = memchr(from, '\0', pass.arg_size - end);
      next_nul =
          nul ? static_cast<size_t>(static_cast<const char *>(nul) - pass.arg) : pass.arg_size;
    }
    const void *quote = memchr(from, '\'', next_nul - end);
    return quote ? static_cast<size_t>(static_cast<const char *>(quote) - pass.arg) : next_nul;
  }
  case PlainSearch::by_steps:
  case PlainSearch::by_table:
    break;
  }
  const size_t limit = pass.arg_size;
  // An unmeasured argument never goes in steps, which could read past its NUL.
  if (limit == SIZE_MAX)
    return run_end_before_nul(pass.accel.plain->of, arg, end);
  size_t table_limit = limit;
  // Short runs, as between the quotes of a name, never pay for the steps;
  // nor does an unmeasured argument, whose steps could read past its NUL.
  if (pass.accel.plain->search == PlainSearch::by_steps && !no_plain_steps(pass.accel) &&
      limit != SIZE_MAX && limit - end > plain_steps::bytes_before_steps)
    table_limit = end + plain_steps::bytes_before_steps;
  end = run_end_in(pass.accel.plain->of, arg, end, table_limit);
  return end == table_limit && end != limit ? long_plain_run_end(pass, end) : end;
}

// The end of the run of plain bytes from the first byte of an unmeasured
// argument on, found as plain_run_end finds it: the argument's NUL is plain
// in no table.
static inline size_t unmeasured_run_end(const PlainBytes &plain, const char *arg) {
  switch (plain.search) {
  case PlainSearch::up_to_nul:
    return strlen(arg);
  case PlainSearch::up_to_single_quote:
    return strcspn(arg, "'");
  case PlainSearch::by_steps:
  case PlainSearch::by_table:
    break;
  }
  return run_end_before_nul(plain.of, reinterpret_cast<const unsigned char *>(arg), 0);
}

// The effect of a run of `count` bytes that the pass's kind stores unchanged:
// the form that stores_unchanged admits for each of them, over them all. It
// closes an open $'...' segment first, and changes nothing else of the run.
static constexpr Effect unchanged_run_effect(size_t count) {
  Effect effect = effect_of(count, true);
  effect.segment = SegmentEffect::close;
  effect.copied = count;
  return effect;
}

// Copies the bytes from i to end unchanged, as the rules store them: after
// the close of a $'...' segment that is open. The effect is known here but
// for its length, so the driver's tests of its other fields fold away.
[[gnu::always_inline]] static inline void copy_unchanged_to(AcceleratedPass &pass, size_t end) {
  apply_and_follow<CopiedBytes::run>(pass, unchanged_run_effect(end - pass.run.i));
}

// Copies the run of plain bytes at i in one go.
static inline void copy_plain_run(AcceleratedPass &pass) {
  copy_unchanged_to(pass, plain_run_end(pass));
}

// The bytes after the first of a UTF-8 character are 80 to BF, which no
// class has a rule for: so the UTF-8 runs may copy a printable character as
// it is, unless the end quote may begin inside one.
static_assert(
    [] {
      for (const auto &row : hidden_byte_table.of)
        for (unsigned byte = 0x80; byte < 0xC0; ++byte)
          if (row[byte] & HIDDEN_WITH_RULE)
            return false;
      return true;
    }(),
    "rule_other: a UTF-8 character's later bytes have a rule of their own");

static constexpr bool end_quote_may_begin_inside_utf8(const PassSetup &setup) {
  unsigned char first = static_cast<unsigned char>(setup.end_quote[0]);
  return setup.check_end_quote && first >= 0x80 && first < 0xC0;
}

// True when the locale is UTF-8 and the runs below can read it: the
// library's decoder and a printability set; the argument is then measured,
// as the rule of the "other" class measures it.
static inline bool ready_for_utf8_runs(AcceleratedPass &pass) {
  RunState &run = pass.run;
  if (!run.reader_ready)
    set_up_reader(run);
  if (!run.utf8 || run.printable == nullptr || end_quote_may_begin_inside_utf8(pass.setup))
    return false;
  if (pass.arg_size == SIZE_MAX)
    pass.arg_size = strlen(pass.arg);
  return true;
}

// Where the runs of copied UTF-8 text end: before the end quote, which the
// rules escape. One that begins with an ASCII byte is out of the plain table.
static inline Utf8RunStop utf8_run_stop(const PassSetup &setup) {
  Utf8RunStop stop = {reinterpret_cast<const unsigned char *>(setup.end_quote), 0};
  if (setup.check_end_quote && static_cast<unsigned char>(setup.end_quote[0]) >= 0x80)
    stop.length = setup.end_quote_len;
  return stop;
}

// The plain ASCII bytes for the thirty-two-byte steps of a long UTF-8 run,
// made on their first use in the pass; null where the processor has no
// steps.
static inline const AsciiNibbleSet *ascii_nibbles_for_steps(Accelerators &accel) {
  if (!utf8_vector_steps_available())
    return nullptr;
  if (!accel.ascii_nibbles_made) {
    accel.ascii_nibbles = ascii_nibble_set_of(accel.plain->of);
    accel.ascii_nibbles_made = true;
  }
  return &accel.ascii_nibbles;
}

// In a UTF-8 locale, copies the run at i of printable characters of two
// bytes or more and of plain bytes in one go; false when the character at i
// is none of them. Where the end quote begins, the rules escape it.
[[gnu::noinline]] static inline bool copy_utf8_run(AcceleratedPass &pass) {
  if (!ready_for_utf8_runs(pass))
    return false;
  RunState &run = pass.run;
  const PassSetup &setup = pass.setup;
  size_t start = run.i;
  Accelerators &accel = pass.accel;
  size_t end = utf8_copied_run_end(
      reinterpret_cast<const unsigned char *>(pass.arg), start, pass.arg_size, accel.plain->of,
      *run.printable, utf8_run_stop(setup), [&accel] { return ascii_nibbles_for_steps(accel); });
  if (end == start)
    return false;
  copy_unchanged_to(pass, end);
  return true;
}

// The runs below count their output in a local that must not wrap: each
// takes at most this many argument bytes (and the rest of a character),
// which give at most eight times as many output bytes.
inline constexpr size_t run_bytes_at_most = size_t{1} << 28;

static inline size_t run_limit(const AcceleratedPass &pass) {
  if (pass.arg_size <= run_bytes_at_most)
    return pass.arg_size;
  size_t left = pass.arg_size - pass.run.i; // SIZE_MAX - i while unmeasured
  return pass.run.i + (left < run_bytes_at_most ? left : run_bytes_at_most);
}

// Which characters start an octal run: those whose rule, in a quoted pass
// with escapes, writes them as the octal escapes of their bytes and does no
// more, whatever follows, and reads nothing of its place (so that it fares
// so first as inside). Asked of the rule of every byte, read as a character
// of one byte or longer, whole or not, printable or not; in the shell and
// outside it. A longer character is one of UTF-8, the one locale whose octal
// runs take such characters, so its later bytes are continuation bytes, of
// one class with every byte from 80 up (checked above). Each such effect is
// the one of a character of one byte over more bytes, so a run of them is
// that effect over the whole run.
struct OctalStarts {
  bool of[2][2][2][2][256]; // [shell][longer][decoded][printable][byte]
  bool may_start[2][256];   // [shell][byte]: under some reading
  Effect one_byte[2];       // [shell]
  bool found[2];            // [shell]: one_byte is set
  bool consistent;
};

static constexpr Effect scaled(Effect effect, size_t length) {
  effect.consumed = effect.copied = length;
  return effect;
}

// The starts of one family, shell or not, for characters of one byte or
// longer: a constant expression of its own, within the compilers' limit on
// the steps of one.
static constexpr OctalStarts derive_octal_starts(int shell, int longer) {
  OctalStarts starts{};
  starts.consistent = true;
  const PassKindTraits traits =
      make_pass_kind_traits(shell ? KIND_SHELL_UNSAFE_ESCAPES : KIND_ESCAPING);
  for (int decoded = 0; decoded < 2; ++decoded)
    for (int printable = 0; printable < 2; ++printable)
      for (unsigned byte = 0; byte < 256; ++byte) {
        const char arg[] = {'x', static_cast<char>(byte), '\x80'};
        const size_t length = longer ? 2 : 1;
        const CharacterReading reading = {length, printable != 0, decoded != 0};
        // Octal where every set-up that octal runs apply in writes it so.
        bool octal = true, probed = false;
        for (int s = 0; s < traits.setup_count; ++s) {
          if (!writes_quotes_and_escapes(traits.setups[s]))
            continue;
          probed = true;
          ProbeArgument probe = probe_argument(arg, 1 + length);
          bool written = holds_whatever_follows(
              traits, traits.setups[s], probe, 1, reading, [length](const Effect &any) {
                return any.pass == PassEffect::go_on && any.copied_as_octal && any.text_len == 0 &&
                       any.copied == length && any.consumed == length &&
                       (any.reads & READS_POSITION) == 0;
              });
          octal = octal && written;
          if (!written)
            continue;
          Effect effect = probe_effect(traits, traits.setups[s], arg, 1 + length, 1, reading);
          if (!starts.found[shell]) {
            starts.one_byte[shell] = scaled(effect, 1);
            starts.found[shell] = true;
          }
          if (!(scaled(effect, 1) == starts.one_byte[shell]))
            starts.consistent = false;
        }
        octal = octal && probed;
        starts.of[shell][longer][decoded][printable][byte] = octal;
        starts.may_start[shell][byte] = starts.may_start[shell][byte] || octal;
      }
  return starts;
}

template <int shell, int longer>
inline constexpr OctalStarts octal_starts_in = derive_octal_starts(shell, longer);

// The starts of each family and length together: one effect for each family.
static constexpr OctalStarts joined_octal_starts(const OctalStarts (&parts)[2][2]) {
  OctalStarts starts{};
  starts.consistent = true;
  for (int shell = 0; shell < 2; ++shell)
    for (int longer = 0; longer < 2; ++longer) {
      const OctalStarts &part = parts[shell][longer];
      for (int decoded = 0; decoded < 2; ++decoded)
        for (int printable = 0; printable < 2; ++printable)
          for (unsigned byte = 0; byte < 256; ++byte)
            starts.of[shell][longer][decoded][printable][byte] =
                part.of[shell][longer][decoded][printable][byte];
      for (unsigned byte = 0; byte < 256; ++byte)
        starts.may_start[shell][byte] =
            starts.may_start[shell][byte] || part.may_start[shell][byte];
      starts.consistent = starts.consistent && part.consistent;
      if (!part.found[shell])
        continue;
      if (!starts.found[shell]) {
        starts.one_byte[shell] = part.one_byte[shell];
        starts.found[shell] = true;
      }
      if (!(part.one_byte[shell] == starts.one_byte[shell]))
        starts.consistent = false;
    }
  return starts;
}

QUOTING_DERIVED(OctalStarts, octal_starts,
                joined_octal_starts({{octal_starts_in<0, 0>, octal_starts_in<0, 1>},
                                     {octal_starts_in<1, 0>, octal_starts_in<1, 1>}}))
static_assert(octal_starts.consistent,
              "rule_other: the octal escapes of a character are no longer one effect that octal "
              "runs join");

// The set-ups that octal_starts was asked in: escapes, and quotes written.
static constexpr bool octal_runs_apply(const PassSetup &setup) {
  return setup.use_escapes && !setup.omit_outer;
}

// The length of the character at `byte`, read as reading, when it starts an
// octal run; else 0.
static constexpr size_t octal_length(const PassSetup &setup, unsigned char byte,
                                     const CharacterReading &reading) {
  return octal_starts
                 .of[setup.shell_mode][reading.length > 1][reading.decoded][reading.printable][byte]
             ? reading.length
             : 0;
}

// In a single-byte locale: whether the byte starts an octal run.
static inline bool takes_octal_escape(const AcceleratedPass &pass, unsigned char byte) {
  return octal_length(pass.setup, byte, single_byte_reading(pass.run.ctype_table, byte)) != 0;
}

// In a UTF-8 locale: the length of the character at i when it starts an
// octal run, or 0.
static inline size_t unprintable_utf8_length(const AcceleratedPass &pass, size_t i) {
  unsigned char byte = static_cast<unsigned char>(pass.arg[i]);
  if (!octal_starts.may_start[pass.setup.shell_mode][byte])
    return 0;
  return octal_length(pass.setup, byte, read_utf8_character(pass, i));
}

// Writes the run at i of characters that start octal runs, applying the
// effect of each stretch of them at once; false when the character at i is
// none of them. octal_length(i) gives the length of such a character at i,
// or 0. Outside the shell the run also takes the plain bytes among them, as
// binary data mixes the two.
template <typename OctalLength>
static bool write_octal_run(AcceleratedPass &pass, OctalLength octal_length) {
  size_t i = pass.run.i;
  size_t length = octal_length(i);
  if (length == 0)
    return false;
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  const bool *plain = pass.setup.shell_mode ? nullptr : pass.accel.plain->of;
  const Effect &one_byte = octal_starts.one_byte[pass.setup.shell_mode];
  const size_t limit = run_limit(pass);
  for (;;) {
    size_t start = i;
    do
      i += length;
    while (i < limit && (length = octal_length(i)) != 0);
    apply_and_follow(pass, scaled(one_byte, i - start));
    // The plain bytes are ASCII: a byte above 7F may start a character in a
    // multibyte locale, so no kind of pass outside the shell has it plain.
    start = i;
    while (i < limit && plain && plain[arg[i]])
      ++i;
    if (i != start)
      apply_and_follow(pass, unchanged_run_effect(i - start));
    if (i >= limit || (length = octal_length(i)) == 0)
      break;
  }
  return true;
}

// The octal runs of a single-byte locale.
static inline void write_single_byte_octal_run(AcceleratedPass &pass) {
  write_octal_run(pass, [&pass](size_t i) -> size_t {
    return takes_octal_escape(pass, static_cast<unsigned char>(pass.arg[i])) ? 1 : 0;
  });
}

// The octal runs of a UTF-8 locale.
static inline bool write_utf8_octal_run(AcceleratedPass &pass) {
  if (!ready_for_utf8_runs(pass))
    return false;
  return write_octal_run(pass, [&pass](size_t i) { return unprintable_utf8_length(pass, i); });
}

// Building the table once cost about what rendering this many bytes of
// random data one rule at a time does; copied from the kind's derived table,
// it costs about a tenth of that (bench/README.md).
inline constexpr size_t fixed_outputs_min_bytes = 1024;

// Until a shell pass has met a character that is not double-quote safe, a
// byte's fate depends on what came before it: the pass may count ahead.
static inline bool fixed_outputs_pay(const AcceleratedPass &pass) {
  if (pass.accel.fixed_outputs != FixedOutputsState::not_made ||
      (pass.setup.shell_mode && pass.run.all_double_quote_safe))
    return false;
  // Of an unmeasured argument, the bytes seen so far stand for those to come.
  size_t bytes = pass.arg_size == SIZE_MAX ? pass.run.i : pass.arg_size - pass.run.i;
  return bytes >= fixed_outputs_min_bytes;
}

// The number of output bytes that an effect writes, less what a $'...'
// segment adds, at least.
static constexpr size_t bytes_written_by(const Effect &effect) {
  return effect.text_len + effect.copied * (effect.copied_as_octal ? 4 : 1);
}

// A byte that a run leaves by a constant effect, as the copying steps write
// it.
static constexpr FixedStop fixed_stop_of(unsigned char byte, const Effect &effect) {
  FixedStop stop{byte, effect.text_len, {}};
  for (unsigned k = 0; k < effect.text_len && k < sizeof stop.text; ++k)
    stop.text[k] = text_byte(effect, k);
  return stop;
}

// The bytes that a run leaves by a constant effect, and goes on after: the
// end quote of one byte of the escaping kind, and the single quote of the
// shell's quoted kinds where its effect is known (derived.single_quote_known),
// until counting ahead, whose end the scan sees to, has begun.
// copied_in_steps: the copying steps may write it among the plain bytes
// around it, its effect having been applied once by the run.
template <char quote> struct EndQuoteStop {
  static_assert(quote == '"' || quote == '\'');
  static constexpr unsigned char byte = static_cast<unsigned char>(quote);
  static constexpr const Effect &effect() {
    return quote == '"' ? end_quote_effects.double_quote.effect
                        : end_quote_effects.single_quote.effect;
  }
  static constexpr bool goes_on(const AcceleratedPass &) { return true; }
  // Applied again, the effect writes its text and changes nothing else: no
  // segment in the escaping kind, no phase, no start-over. The stray bytes
  // that the copying steps leave are stored over by the output still to
  // come, as every character of the kind writes a byte or more for each of
  // its bytes (verified_fixed_stops.cpp checks it against the rules).
  static constexpr bool copied_in_steps = effect().text_len >= 1 &&
                                          effect().text_len <= sizeof(FixedStop::text) &&
                                          effect().segment != SegmentEffect::open;
  static constexpr FixedStop fixed = fixed_stop_of(byte, effect());
  static constexpr bool copies_in(const PassSetup &) { return true; }
};

static_assert(EndQuoteStop<'"'>::copied_in_steps && EndQuoteStop<'\''>::copied_in_steps,
              "the end quote of one byte is no longer a text that the copying steps write");

struct ShellQuoteStop {
  static constexpr unsigned char byte = '\'';
  static constexpr const Effect &effect() { return derived.shared_single_quote_effect; }
  static constexpr bool goes_on(const AcceleratedPass &pass) {
    return derived.single_quote_known[pass.accel.kind] && pass.run.counting != Counting::ahead;
  }
  // As the end quote's above (verified_fixed_stops_shell.cpp, which probes
  // no extra set), where NUL bytes are kept: one that QUOTE_ELIDE_NUL drops
  // writes nothing.
  static constexpr bool copied_in_steps =
      derived.shared_single_quote_effect.text_len >= 1 &&
      derived.shared_single_quote_effect.text_len <= sizeof(FixedStop::text) &&
      derived.shared_single_quote_effect.segment != SegmentEffect::open;
  static constexpr FixedStop fixed = fixed_stop_of(byte, derived.shared_single_quote_effect);
  static constexpr bool copies_in(const PassSetup &setup) {
    return (setup.flags & QUOTE_ELIDE_NUL) == 0 && !(setup.extra_counts && setup.extra_quoted);
  }
};

static_assert(ShellQuoteStop::copied_in_steps,
              "the shell's single quote is no longer a text that the copying steps write");

// Where the store room allows: copies the plain bytes from i on and writes
// Stop's text for each of its bytes among them, in copying steps, as far as
// they go. The pass has applied Stop's effect once already, so that
// applying it again changes nothing but the output, and a segment is never
// open.
template <typename Stop> static inline void copy_in_steps(AcceleratedPass &pass) {
  const size_t room = store_room(pass.out);
  // Where a byte that is neither follows, as in binary data, the scan takes
  // it at once.
  if (room < plain_steps::copying_room(plain_steps::sixteen_byte_reach) ||
      pass.arg_size - pass.run.i < 2 * plain_steps::sixteen_byte_reach ||
      !pass.accel.plain->of[static_cast<unsigned char>(pass.arg[pass.run.i])] ||
      pass.run.in_dollar_segment || !Stop::copies_in(pass.setup))
    return;
  const unsigned steps = plain_steps_of(pass.accel);
  const ByteNibbleSet &plain = pass.accel.plain->in_steps;
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  const unsigned char *at = arg + pass.run.i;
  const unsigned char *last = arg + pass.arg_size;
  char *out = pass.out.buffer + pass.out.result_len;
  CopiedUpTo done;
  if (steps & PLAIN_STEPS_WIDE)
    done = plain_copy_steps(at, last, out, out + room, plain, Stop::fixed);
  else if (steps & PLAIN_STEPS_SIXTEEN)
    done = plain_copy_sixteen_byte_steps(at, last, out, out + room, plain, Stop::fixed);
  else
    return;
  pass.run.i = static_cast<size_t>(done.at - arg);
  pass.out.result_len += static_cast<size_t>(done.out - out);
}

// After such a byte that a run of a measured argument has left, where plain
// bytes follow it, as prose goes on after an apostrophe: copies their run at
// once, in steps from its first byte, and so on past each such byte that a
// run stops at. The byte then costs what its effect does, and not a new
// start of the run and of its steps. Neither effect changes the phase. Out
// of line, so that the scan stays as small.
template <typename Stop>
[[gnu::noinline]] static void copy_runs_after_stops(AcceleratedPass &pass) {
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  if constexpr (Stop::copied_in_steps)
    copy_in_steps<Stop>(pass);
  for (;;) {
    const size_t i = pass.run.i;
    const PlainBytes &plain = *pass.accel.plain;
    if (plain.search != PlainSearch::by_steps || no_plain_steps(pass.accel) ||
        pass.arg_size - i <= plain_steps::bytes_before_steps || !plain.of[arg[i]])
      return;
    const size_t end = long_plain_run_end(pass, i + 1);
    copy_unchanged_to(pass, end);
    if (end == pass.arg_size || arg[end] != Stop::byte || !Stop::goes_on(pass))
      return;
    apply_and_follow(pass, Stop::effect());
  }
}

// In a kind whose runs end only at a single quote or a NUL, which the C
// library finds: the runs after a single quote that the run has left, and
// the single quotes among them, in copying steps, where they apply. Out of
// line, so that the scan stays as small.
[[gnu::noinline]] static void copy_runs_between_quotes(AcceleratedPass &pass) {
  copy_in_steps<ShellQuoteStop>(pass);
}

// Leaves the byte at i by its effect, and the runs after it.
template <typename Stop>
[[gnu::always_inline]] static inline bool leave_by_stops(AcceleratedPass &pass) {
  apply_and_follow(pass, Stop::effect());
  // An unmeasured argument never goes in steps.
  if (pass.arg_size == SIZE_MAX || !Stop::goes_on(pass))
    return true;
  if (pass.accel.plain->search == PlainSearch::by_steps)
    copy_runs_after_stops<Stop>(pass);
  else if (std::is_same_v<Stop, ShellQuoteStop> &&
           pass.accel.plain->search == PlainSearch::up_to_single_quote)
    copy_runs_between_quotes(pass);
  return true;
}

// The table runs (quoting/table_runs.cpp): makes the pass's table of fixed
// outputs, false when it may not be used; writes the run at i from it,
// false when there is none.
bool make_fixed_outputs(AcceleratedPass &pass);
bool write_fixed_run(AcceleratedPass &pass);

// The runs of a multibyte locale with the decoder's kept answers
// (quoting/kept_runs.cpp): copies the run at i of printable characters of two
// bytes and of plain bytes in one go; false when the character at i is none.
bool copy_kept_run(AcceleratedPass &pass);

// The runs of a multibyte locale that is UTF-8: printable text copied, and
// with escapes and quotes written, characters that are not printable
// escaped, from the table in a long pass. Within take_multibyte_run, which
// is out of line, so that the scan of other locales stays as small.
[[gnu::always_inline]] static inline bool take_utf8_run(AcceleratedPass &pass, unsigned char c) {
  if (c >= 0x80 && derived.copies_printable_utf8[pass.accel.kind] && copy_utf8_run(pass))
    return true;
  if (!octal_runs_apply(pass.setup) || !octal_starts.may_start[pass.setup.shell_mode][c])
    return false;
  if (fixed_outputs_pay(pass) && ready_for_utf8_runs(pass) && make_fixed_outputs(pass))
    return true;
  // A character that the table leaves to the rules is theirs alone, so that
  // the table's runs go on after it.
  if (pass.accel.fixed_outputs == FixedOutputsState::made)
    return false;
  return write_utf8_octal_run(pass);
}

// The runs of a multibyte locale: the UTF-8 runs where it is not known to be
// read otherwise, else those of the decoder's kept answers where it has them.
[[gnu::noinline]] static inline bool take_multibyte_run(AcceleratedPass &pass, unsigned char c) {
  pass.run.took_other_characters = true;
  if (!pass.run.reader_ready || pass.run.utf8)
    return take_utf8_run(pass, c);
  return pass.run.kept != nullptr && c >= 0x80 && copy_kept_run(pass);
}

// The accelerated steps of the scan for the byte c at i: false when none of
// them applies and the rules take the character.
static inline bool take_accelerated_run(AcceleratedPass &pass, unsigned char c) {
  Accelerators &accel = pass.accel;
  if (accel.plain->of[c]) {
    copy_plain_run(pass);
    return true;
  }
  // Every byte that the rules take comes here first.
  know_the_locale(pass.run);
  if (by_rules_alone(pass))
    return false;
  // The quotes' effects are constants, so that applying one costs what
  // writing its text does.
  if (c == '\'' && derived.single_quote_known[accel.kind])
    return leave_by_stops<ShellQuoteStop>(pass);
  if (c == '\'' && accel.kind == KIND_SHELL_QUOTED)
    return apply_and_follow(pass, counting_quote_effect.effect);
  if (c == accel.end_quote_byte)
    return c == '"' ? leave_by_stops<EndQuoteStop<'"'>>(pass)
                    : leave_by_stops<EndQuoteStop<'\''>>(pass);
  if (accel.fixed_outputs == FixedOutputsState::made && accel.fixed.taken[c] &&
      write_fixed_run(pass))
    return true;
  // Octal runs: in a single-byte locale, with escapes, quotes written.
  if (pass.run.single_byte_locale && octal_runs_apply(pass.setup) && takes_octal_escape(pass, c)) {
    if (!(fixed_outputs_pay(pass) && make_fixed_outputs(pass)))
      write_single_byte_octal_run(pass);
    return true;
  }
  return !pass.run.single_byte_locale && take_multibyte_run(pass, c);
}

} // namespace quoting_engine

#endif
