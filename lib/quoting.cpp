// Quoting: the options records, the rendering engine, the locale's quotation
// marks, and the front ends with their numbered result slots.
#include "quoting.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctype.h>
#include <cwchar>
#include <cwctype>
#include <libintl.h>
#include <type_traits>
#include <uchar.h>

#include "alloc.h"
#include "libc_internal.h"
#include "localeinfo.h"
#include "localeinfo_internal.h"
#include "mbdecode_internal.h"
#include "quoting_internal.h"
#include "translation.h"
#include "utf8runs_internal.h"

// ---- Options ---------------------------------------------------------------

QuotingOptions common_quoting_options;
QuotingOptions message_quoting_options = {STYLE_LOCALE, 0, {}, nullptr, nullptr};

const char *const quoting_style_names[11] = {
    "literal", "shell",  "shell-always", "shell-escape", "shell-escape-always", "c", "c-maybe",
    "escape",  "locale", "clocale",      nullptr,
};

const QuoteStyle quoting_style_values[10] = {
    STYLE_LITERAL, STYLE_SHELL,   STYLE_SHELL_ALWAYS, STYLE_SHELL_ESCAPE, STYLE_SHELL_ESCAPE_ALWAYS,
    STYLE_C,       STYLE_C_MAYBE, STYLE_ESCAPE,       STYLE_LOCALE,       STYLE_CLOCALE,
};

namespace {

QuotingOptions *or_common(QuotingOptions *options) {
  return options ? options : &common_quoting_options;
}

const QuotingOptions *or_common(const QuotingOptions *options) {
  return options ? options : &common_quoting_options;
}

void set_extra_quoted_bit(uint32_t *extra_quoted, char byte) {
  unsigned value = static_cast<unsigned char>(byte);
  extra_quoted[value / 32] |= uint32_t{1} << (value % 32);
}

} // namespace

QuotingOptions *duplicate_quoting_options(const QuotingOptions *options) {
  int saved_errno = errno;
  void *copy = memdup_or_die(or_common(options), sizeof(QuotingOptions));
  errno = saved_errno;
  return static_cast<QuotingOptions *>(copy);
}

QuoteStyle read_quoting_style(const QuotingOptions *options) { return or_common(options)->style; }

void choose_quoting_style(QuotingOptions *options, QuoteStyle style) {
  or_common(options)->style = style;
}

int mark_extra_quoted(QuotingOptions *options, char byte, int enable) {
  unsigned value = static_cast<unsigned char>(byte);
  uint32_t &word = or_common(options)->extra_quoted[value / 32];
  unsigned shift = value % 32;
  int previous = (word >> shift) & 1;
  word ^= static_cast<uint32_t>(previous ^ (enable & 1)) << shift;
  return previous;
}

int exchange_quoting_flags(QuotingOptions *options, int flags) {
  QuotingOptions *record = or_common(options);
  int previous = record->flags;
  record->flags = flags;
  return previous;
}

void select_custom_quotes(QuotingOptions *options, const char *open_quote,
                          const char *close_quote) {
  QuotingOptions *record = or_common(options);
  record->style = STYLE_CUSTOM;
  if (!open_quote || !close_quote)
    abort();
  record->open_quote = open_quote;
  record->close_quote = close_quote;
}

// ---- Locale quotation marks ------------------------------------------------

const char *charset_quote_mark(const char *charset_name, const char *message_id, QuoteStyle style) {
  bool opening = message_id[0] == '`';
  if (ascii_casecmp(charset_name, "UTF-8") == 0)
    return opening ? "\xE2\x80\x98" : "\xE2\x80\x99";
  if (ascii_casecmp(charset_name, "GB18030") == 0)
    return opening ? "\xA1\xAE" : "\xA1\xAF";
  return style == STYLE_CLOCALE ? "\"" : "'";
}

const char *locale_quote_mark(const char *message_id, QuoteStyle style) {
  return charset_quote_mark(current_charset_name(), message_id, style);
}

// ---- Engine: records and output --------------------------------------------
//
// A call renders the argument in one or more passes over it. A pass that
// leaves its quotes out starts over with them at the first byte that needs
// them; a shell pass that meets a single quote while every character so far
// is double-quote safe stops storing there and counts on, to learn whether
// the STYLE_C form would do instead, and then either renders that form or, at
// the first character that rules it out, runs once more to store the shell
// form. So a call makes at most three passes, and needs no memory of its own.
//
// The class rules below decide every byte. The accelerators after them only
// copy or look up, in runs, what the rules give for a byte in a kind of pass;
// their tables are made by running the rules on each byte value.

namespace {

// Every byte value belongs to exactly one class; each class has one rule.
enum ByteClass : unsigned char {
  CLASS_NUL,
  CLASS_C_CONTROL,  // 07 08 0B 0C: escapes known to C only
  CLASS_WORD_BREAK, // 09 0A 0D: escapes that also split shell words
  CLASS_BACKSLASH,
  CLASS_QUESTION_MARK, // may start a C trigraph
  CLASS_SINGLE_QUOTE,
  CLASS_BLANK,
  CLASS_WORD_START, // # and ~: special to the shell only at a word's start
  CLASS_BRACE,      // { and }: special to the shell only as a whole word
  CLASS_SHELL_SPECIAL,
  CLASS_PLAIN, // never quoted, never escaped
  CLASS_OTHER, // other controls, '@', DEL and every byte above 7F
};

struct ByteClassTable {
  ByteClass of[256];
};

constexpr void assign_class(ByteClassTable &table, const char *bytes, ByteClass byte_class) {
  for (; *bytes; ++bytes)
    table.of[static_cast<unsigned char>(*bytes)] = byte_class;
}

constexpr ByteClassTable make_byte_classes() {
  ByteClassTable table{};
  for (ByteClass &entry : table.of)
    entry = CLASS_OTHER;
  table.of[0] = CLASS_NUL;
  assign_class(table, "\a\b\v\f", CLASS_C_CONTROL);
  assign_class(table, "\t\n\r", CLASS_WORD_BREAK);
  assign_class(table, "\\", CLASS_BACKSLASH);
  assign_class(table, "?", CLASS_QUESTION_MARK);
  assign_class(table, "'", CLASS_SINGLE_QUOTE);
  assign_class(table, " ", CLASS_BLANK);
  assign_class(table, "#~", CLASS_WORD_START);
  assign_class(table, "{}", CLASS_BRACE);
  assign_class(table, "!\"$&()*;<=>[^`|", CLASS_SHELL_SPECIAL);
  assign_class(table, "%+,-./0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZ]_abcdefghijklmnopqrstuvwxyz",
               CLASS_PLAIN);
  return table;
}

constexpr ByteClassTable byte_classes = make_byte_classes();

// "\\000" to "\\377": the octal escape of every byte.
struct OctalEscapes {
  char of[256][4];
};

constexpr OctalEscapes make_octal_escapes() {
  OctalEscapes escapes{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    escapes.of[byte][0] = '\\';
    escapes.of[byte][1] = static_cast<char>('0' + byte / 64);
    escapes.of[byte][2] = static_cast<char>('0' + byte / 8 % 8);
    escapes.of[byte][3] = static_cast<char>('0' + byte % 8);
  }
  return escapes;
}

constexpr OctalEscapes octal_escapes = make_octal_escapes();

// The catalogue ids of the locale styles' opening mark and end quote.
constexpr char opening_mark_id[] = "`";
constexpr char end_quote_mark_id[] = "'";

// ---- Engine: the styles ----------------------------------------------------

// When a style leaves its opening and closing text out.
enum class OmitOuter : unsigned char {
  never,       // QUOTE_ELIDE_OUTER is ignored
  until_needed, // whatever the flag: the quotes come when a byte needs them
  by_flag,
};

// Where a style's opening and closing text come from.
enum class Marks : unsigned char { none, single_quote, double_quote, locale, custom };

struct StyleTraits {
  QuoteStyle effective; // the style for the rest of the pass and its restarts
  bool use_escapes;
  bool use_escapes_when_elided; // with QUOTE_ELIDE_OUTER
  OmitOuter omit_outer;
  Marks marks;
};

// The eleven styles: everything the engine knows of a style is here.
constexpr StyleTraits style_traits[] = {
    // STYLE_LITERAL
    {STYLE_LITERAL, false, false, OmitOuter::never, Marks::none},
    // STYLE_SHELL
    {STYLE_SHELL_ALWAYS, false, false, OmitOuter::until_needed, Marks::single_quote},
    // STYLE_SHELL_ALWAYS
    {STYLE_SHELL_ALWAYS, false, false, OmitOuter::by_flag, Marks::single_quote},
    // STYLE_SHELL_ESCAPE
    {STYLE_SHELL_ALWAYS, true, true, OmitOuter::until_needed, Marks::single_quote},
    // STYLE_SHELL_ESCAPE_ALWAYS: with the flag it acts as STYLE_SHELL
    {STYLE_SHELL_ALWAYS, true, false, OmitOuter::by_flag, Marks::single_quote},
    // STYLE_C: with the flag it acts as STYLE_C_MAYBE
    {STYLE_C, true, true, OmitOuter::by_flag, Marks::double_quote},
    // STYLE_C_MAYBE
    {STYLE_C, true, true, OmitOuter::until_needed, Marks::double_quote},
    // STYLE_ESCAPE
    {STYLE_ESCAPE, true, true, OmitOuter::never, Marks::none},
    // STYLE_LOCALE
    {STYLE_LOCALE, true, true, OmitOuter::by_flag, Marks::locale},
    // STYLE_CLOCALE
    {STYLE_CLOCALE, true, true, OmitOuter::by_flag, Marks::locale},
    // STYLE_CUSTOM
    {STYLE_CUSTOM, true, true, OmitOuter::by_flag, Marks::custom},
};
constexpr int style_count = sizeof style_traits / sizeof style_traits[0];
static_assert(style_count == STYLE_CUSTOM + 1);

constexpr bool in_shell_mode(QuoteStyle effective) { return effective == STYLE_SHELL_ALWAYS; }

// What the style's traits decide of a pass's set-up, the marks aside.
struct StyleSetup {
  QuoteStyle style; // the effective one
  bool use_escapes;
  bool omit_outer;
  bool shell_mode;
  // Members of extra_quoted are escaped, or make the quotes needed.
  bool extra_counts;
};

constexpr StyleSetup style_setup(const StyleTraits &traits, bool elide_outer) {
  StyleSetup setup{};
  setup.style = traits.effective;
  setup.use_escapes = elide_outer ? traits.use_escapes_when_elided : traits.use_escapes;
  setup.omit_outer = traits.omit_outer == OmitOuter::until_needed ||
                     (traits.omit_outer == OmitOuter::by_flag && elide_outer);
  setup.shell_mode = in_shell_mode(traits.effective);
  setup.extra_counts = setup.omit_outer || (setup.use_escapes && !setup.shell_mode);
  return setup;
}

// A pass's set-up by style and QUOTE_ELIDE_OUTER, with the marks that do not
// depend on the locale or the caller: one lookup at the start of a pass.
struct StylePassSetup {
  StyleSetup setup;
  Marks marks;
  const char *mark; // the opening and the end quote, where the style fixes them
  size_t mark_len;
};

struct StylePassSetups {
  StylePassSetup of[STYLE_CUSTOM + 1][2];
};

constexpr StylePassSetups make_style_pass_setups() {
  StylePassSetups setups{};
  for (int style = 0; style < style_count; ++style)
    for (int elide_outer = 0; elide_outer < 2; ++elide_outer) {
      StylePassSetup &entry = setups.of[style][elide_outer];
      entry.setup = style_setup(style_traits[style], elide_outer != 0);
      entry.marks = style_traits[style].marks;
      entry.mark = entry.marks == Marks::single_quote   ? "'"
                   : entry.marks == Marks::double_quote ? "\""
                                                        : nullptr;
      entry.mark_len = entry.mark ? 1 : 0;
    }
  return setups;
}

constexpr StylePassSetups style_pass_setups = make_style_pass_setups();

// What a pass is set up with; fixed for the whole pass.
struct PassSetup : StyleSetup {
  int flags;
  const uint32_t *extra_quoted;
  // The argument is searched for the end quote, which is then escaped.
  bool check_end_quote;
  const char *opening;
  size_t opening_len;
  const char *end_quote;
  size_t end_quote_len;
};

// The style of the pass that starts over with its quotes: the shell keeps
// its escapes as STYLE_SHELL_ESCAPE_ALWAYS, the others their effective style.
constexpr QuoteStyle style_after_start_over(const PassSetup &setup) {
  return setup.shell_mode && setup.use_escapes ? STYLE_SHELL_ESCAPE_ALWAYS : setup.style;
}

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
};

// What a class rule reads besides its byte and the set-up: bits of
// Effect::reads, so that a fast path can ask whether a byte's effect could
// change with its neighbours.
enum Reads : unsigned char {
  READS_NEXT = 1,           // the bytes after it
  READS_POSITION = 2,       // whether it stands at the start
  READS_WHOLE_ARGUMENT = 4, // whether it is the whole argument
  READS_LOCALE = 8,         // how the locale reads the character
  READS_EXTRA_QUOTED = 16,  // whether extra_quoted holds the byte
  READS_END_QUOTE = 32,     // whether the end quote starts here
};

// What an effect does to a $'...' segment before its text: nothing; open
// one (an escape begins); close one (a byte is stored plain); or end one
// silently, because the text itself leaves it (the shell's single quote).
enum class SegmentEffect : unsigned char { keep, open, close, leave };

// What an effect asks of the pass beyond its output.
enum class PassEffect : unsigned char {
  go_on,
  start_over, // with the outer quotes: nothing else of the effect applies
  // A single quote in the shell, which the pass notes: from here on it may
  // count without storing, to learn whether the STYLE_C form would do.
  may_count_ahead,
};

// What a class rule does with the character at i, as a value: the driver
// alone applies it to the run. First the segment's change, then text, then
// `copied` bytes of the argument from i, unchanged or as octal escapes.
struct Effect {
  size_t consumed;
  size_t copied;
  // Up to eight bytes, the first in the lowest: a scalar, so that an effect
  // lives in registers once its rule is inlined into the driver.
  uint64_t text;
  unsigned char text_len;
  SegmentEffect segment;
  PassEffect pass;
  bool copied_as_octal;
  bool double_quote_safe;
  unsigned char reads;
};

constexpr bool operator==(const Effect &a, const Effect &b) {
  if (a.consumed != b.consumed || a.copied != b.copied || a.text_len != b.text_len ||
      a.segment != b.segment || a.pass != b.pass || a.copied_as_octal != b.copied_as_octal ||
      a.double_quote_safe != b.double_quote_safe)
    return false;
  return a.text == b.text;
}

constexpr char text_byte(const Effect &effect, unsigned k) {
  return static_cast<char>(effect.text >> (8 * k));
}

// How the locale reads the character at i.
struct CharacterReading {
  size_t length;
  bool printable;
  bool decoded; // a whole valid character (its trailing bytes count)
};

// What a rule may read of the argument: the character at i and the bytes
// after it, the argument's length as known so far, and whether the end
// quote starts here.
struct CharacterAt {
  const char *arg;
  size_t arg_size;
  size_t i;
  bool ends_quote;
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
  up_to_nul,          // every byte but NUL is plain
  up_to_single_quote, // every byte but NUL and the single quote
};

struct PlainBytes {
  bool of[256];
  PlainSearch search; // how a run's end is found
};

// What each byte value becomes in a pass where that depends on nothing but
// the byte and whether a $'...' segment is open before it: one to eight
// bytes. Whether one is open after it depends on the byte alone, so that a
// run can look up each byte's entry without waiting for the one before. A
// byte is taken by the table only when it has an entry in every state; one
// left to its rule has none.
constexpr unsigned fixed_text_size = 8;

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

struct Accelerators {
  PassKind kind;
  // The bytes that the pass copies in runs: its kind's, or own_plain where
  // extra_quoted, the end quote or the trigraph rule take bytes out.
  const PlainBytes *plain;
  FixedOutputsState fixed_outputs;
  size_t next_nul; // of an explicit length at or after i, once looked for
  // The plain ASCII bytes, for the thirty-two-byte steps of long UTF-8 runs:
  // made when a run first reaches them in the pass.
  bool ascii_nibbles_made;
  AsciiNibbleSet ascii_nibbles;
  PlainBytes own_plain;
  FixedOutputs fixed;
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

constexpr bool by_rules_alone(const QuotePass &pass) {
  return pass.setup.flags & QUOTE_BY_RULES_ALONE;
}

// Sums that would pass SIZE_MAX stay there: a result that long cannot be
// stored anyway, and its length must not wrap round to a small one.
constexpr size_t add_saturated(size_t count, size_t more) {
  size_t sum;
  return __builtin_add_overflow(count, more, &sum) ? SIZE_MAX : sum;
}

// How many more bytes may be stored.
constexpr size_t store_room(const RunState &run) {
  return run.result_len < run.store_limit ? run.store_limit - run.result_len : 0;
}

// Stores what fits of text in a run's local output: out holds room bytes, of
// which produced are written. The run counts the whole length either way.
inline void store_fitting(char *out, size_t room, size_t produced, const char *text,
                          size_t length) {
  if (produced + length <= room) {
    memcpy(out + produced, text, length);
    return;
  }
  for (size_t k = 0; produced + k < room; ++k)
    out[produced + k] = text[k];
}

// Emits length bytes, checking the limit once for them all.
void emit_run(QuotePass &pass, const char *bytes, size_t length) {
  size_t room = store_room(pass.run);
  if (room != 0)
    memcpy(pass.buffer + pass.run.result_len, bytes, length < room ? length : room);
  pass.run.result_len = add_saturated(pass.run.result_len, length);
}

// Writes a short text: the quotes and the pieces of escapes.
constexpr void write_text(QuotePass &pass, const char *text, size_t length) {
  size_t room = store_room(pass.run);
  size_t stored = length < room ? length : room;
  for (size_t k = 0; k < stored; ++k)
    pass.buffer[pass.run.result_len + k] = text[k];
  pass.run.result_len = add_saturated(pass.run.result_len, length);
}

// The one place that opens a $'...' segment.
constexpr void open_dollar_segment(QuotePass &pass) {
  if (pass.run.in_dollar_segment)
    return;
  write_text(pass, "'$'", 3);
  pass.run.in_dollar_segment = true;
}

constexpr void close_dollar_segment(QuotePass &pass) {
  write_text(pass, "''", 2);
  pass.run.in_dollar_segment = false;
}

// ---- Engine: the class rules -----------------------------------------------
//
// A rule reads the set-up, the character at i and what the reading of the
// locale gives for it, and returns its effect; it changes nothing. So the
// fast paths can ask a rule what it would do with a byte in a kind of pass,
// and the driver is the one place that applies what it answers.

[[gnu::always_inline]] constexpr Effect effect_of(size_t consumed, bool double_quote_safe, unsigned char reads = 0) {
  Effect effect{};
  effect.consumed = consumed;
  effect.double_quote_safe = double_quote_safe;
  effect.reads = reads;
  return effect;
}

[[gnu::always_inline]] constexpr Effect start_over(Effect effect) {
  effect.pass = PassEffect::start_over;
  return effect;
}

[[gnu::always_inline]] constexpr void write(Effect &effect, const char *text, size_t length) {
  for (size_t k = 0; k < length; ++k)
    effect.text |= uint64_t{static_cast<unsigned char>(text[k])} << (8 * effect.text_len++);
}

// A byte stored plain closes an open $'...' segment first, unless an escape
// has been begun for the character.
[[gnu::always_inline]] constexpr void store(Effect &effect, char byte) {
  if (effect.segment == SegmentEffect::keep)
    effect.segment = SegmentEffect::close;
  effect.text |= uint64_t{static_cast<unsigned char>(byte)} << (8 * effect.text_len++);
}

// False when the pass has to start over with its quotes.
[[nodiscard, gnu::always_inline]] constexpr bool begin_escape(const PassSetup &setup, Effect &effect) {
  if (setup.omit_outer)
    return false;
  if (setup.shell_mode)
    effect.segment = SegmentEffect::open;
  write(effect, "\\", 1);
  return true;
}

constexpr bool extra_quoted_holds(const PassSetup &setup, unsigned char byte) {
  return setup.extra_quoted && ((setup.extra_quoted[byte / 32] >> (byte % 32)) & 1);
}

// The final decision on c: escape it when it is the start of the end quote or
// a member of extra_quoted where the set counts; then store it.
[[gnu::always_inline]] constexpr Effect decide(const PassSetup &setup, const CharacterAt &at, unsigned char c,
                        Effect effect) {
  effect.reads |= (setup.extra_counts ? READS_EXTRA_QUOTED : 0) |
                  (setup.check_end_quote ? READS_END_QUOTE : 0);
  if (at.ends_quote || (setup.extra_counts && extra_quoted_holds(setup, c))) {
    if (!begin_escape(setup, effect))
      return start_over(effect);
  }
  store(effect, static_cast<char>(c));
  return effect;
}

constexpr char escape_letter(unsigned char control) {
  switch (control) {
  case '\a':
    return 'a';
  case '\b':
    return 'b';
  case '\t':
    return 't';
  case '\n':
    return 'n';
  case '\v':
    return 'v';
  case '\f':
    return 'f';
  default:
    return 'r';
  }
}

constexpr bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

// strchr, for the rules that the tables are derived from at compile time.
constexpr bool is_one_of(char byte, const char *bytes) {
  for (; *bytes; ++bytes)
    if (*bytes == byte)
      return true;
  return false;
}

constexpr bool ends_trigraph(char byte) { return byte != '\0' && is_one_of(byte, "!'()-/<=>"); }

constexpr bool whole_argument_is_one_byte(const CharacterAt &at) {
  return at.arg_size == 1 || (at.arg_size == SIZE_MAX && at.arg[1] == '\0');
}

constexpr bool takes_no_rule_of_its_own(char byte) {
  ByteClass byte_class = byte_classes.of[static_cast<unsigned char>(byte)];
  return byte_class == CLASS_PLAIN || byte_class == CLASS_OTHER;
}

// True when a byte after the first of the character is one of the bytes.
constexpr bool has_trailing_byte_in(const char *character, size_t length, const char *bytes) {
  for (size_t k = 1; k < length; ++k)
    if (character[k] != '\0' && is_one_of(character[k], bytes))
      return true;
  return false;
}

constexpr bool splits_trigraphs(const PassSetup &setup) {
  return setup.style == STYLE_C && (setup.flags & QUOTE_SPLIT_TRIGRAPHS);
}

// NUL, met only with an explicit length. With escapes it is "\0", or "\000"
// before a digit outside the shell, so that the digit is not read into it.
[[gnu::always_inline]] constexpr Effect rule_nul(const PassSetup &setup, const CharacterAt &at) {
  // Even dropped, it counts as a character that is not double-quote safe:
  // the STYLE_C form could not drop it, so it must not be chosen for it.
  Effect effect = effect_of(1, false);
  unsigned char c = '\0';
  if (setup.use_escapes) {
    if (!begin_escape(setup, effect))
      return start_over(effect);
    if (!setup.shell_mode) {
      effect.reads |= READS_NEXT;
      if (at.i + 1 < at.arg_size && is_digit(at.arg[at.i + 1]))
        write(effect, "00", 2);
    }
    c = '0';
  } else if (setup.flags & QUOTE_ELIDE_NUL) {
    return effect;
  }
  return decide(setup, at, c, effect);
}

// Controls with a C escape letter that the shell does not need quoted.
[[gnu::always_inline]] constexpr Effect rule_c_control(const PassSetup &setup, const CharacterAt &at, unsigned char c) {
  Effect effect = effect_of(1, false);
  if (!setup.use_escapes)
    return decide(setup, at, c, effect);
  if (!begin_escape(setup, effect))
    return start_over(effect);
  store(effect, escape_letter(c));
  return effect;
}

// Tab, newline and carriage return, which also split shell words.
[[gnu::always_inline]] constexpr Effect rule_word_break(const PassSetup &setup, const CharacterAt &at, unsigned char c) {
  if (setup.shell_mode && setup.omit_outer)
    return start_over(effect_of(1, false));
  return rule_c_control(setup, at, c);
}

// Backslash. A backslash alone does not make the quotes of a maybe-quoted style
// needed: it is left bare until something else does.
[[gnu::always_inline]] constexpr Effect rule_backslash(const PassSetup &setup, const CharacterAt &at) {
  Effect effect = effect_of(1, false);
  if (setup.shell_mode) {
    if (setup.omit_outer)
      return start_over(effect);
    store(effect, '\\');
    return effect;
  }
  if (setup.use_escapes && setup.omit_outer && setup.end_quote_len != 0) {
    store(effect, '\\');
    return effect;
  }
  if (setup.use_escapes) {
    if (!begin_escape(setup, effect))
      return start_over(effect);
    store(effect, '\\');
    return effect;
  }
  return decide(setup, at, '\\', effect);
}

// Question mark. In STYLE_C with the flag, splits "??" followed by one of
// ! ' ( ) - / < = > so that the three bytes are no trigraph.
[[gnu::always_inline]] constexpr Effect rule_question_mark(const PassSetup &setup, const CharacterAt &at) {
  Effect effect = effect_of(1, false);
  if (setup.shell_mode) {
    if (setup.omit_outer)
      return start_over(effect);
    return decide(setup, at, '?', effect);
  }
  if (splits_trigraphs(setup)) {
    effect.reads |= READS_NEXT;
    const char *next = at.arg + at.i + 1;
    if ((at.arg_size == SIZE_MAX || at.i + 2 < at.arg_size) && next[0] == '?' &&
        ends_trigraph(next[1])) {
      if (setup.omit_outer)
        return start_over(effect);
      write(effect, "?\"\"?", 4);
      effect.consumed = 3;
      return decide(setup, at, static_cast<unsigned char>(next[1]), effect);
    }
  }
  return decide(setup, at, '?', effect);
}

// Single quote. In the shell it closes the quoted text, follows as an escaped
// quote, and reopens it; from the first one the pass may count ahead.
[[gnu::always_inline]] constexpr Effect rule_single_quote(const PassSetup &setup, const CharacterAt &at) {
  Effect effect = effect_of(1, true);
  if (!setup.shell_mode)
    return decide(setup, at, '\'', effect);
  if (setup.omit_outer)
    return start_over(effect);
  effect.pass = PassEffect::may_count_ahead;
  effect.segment = SegmentEffect::leave;
  write(effect, "'\\''", 4);
  return effect;
}

// Blank: double-quote safe, but it splits shell words.
[[gnu::always_inline]] constexpr Effect rule_blank(const PassSetup &setup, const CharacterAt &at, unsigned char c,
                            unsigned char reads = 0) {
  Effect effect = effect_of(1, true, reads);
  if (setup.shell_mode && setup.omit_outer)
    return start_over(effect);
  return decide(setup, at, c, effect);
}

// Bytes that the shell always takes for something else.
[[gnu::always_inline]] constexpr Effect rule_shell_special(const PassSetup &setup, const CharacterAt &at, unsigned char c,
                                    unsigned char reads = 0) {
  Effect effect = effect_of(1, false, reads);
  if (setup.shell_mode && setup.omit_outer)
    return start_over(effect);
  return decide(setup, at, c, effect);
}

// Number sign and tilde: special to the shell only at the start of a word.
[[gnu::always_inline]] constexpr Effect rule_word_start(const PassSetup &setup, const CharacterAt &at, unsigned char c) {
  if (at.i == 0)
    return rule_blank(setup, at, c, READS_POSITION);
  return decide(setup, at, c, effect_of(1, false, READS_POSITION));
}

// Braces: a reserved word as a whole word, and elsewhere the brace expansion
// of bash, ksh and zsh ("{a,b}", "{1..3}"); so a shell style always quotes
// them. Between double quotes only a lone brace counts as safe.
[[gnu::always_inline]] constexpr Effect rule_brace(const PassSetup &setup, const CharacterAt &at, unsigned char c) {
  if (whole_argument_is_one_byte(at))
    return rule_blank(setup, at, c, READS_WHOLE_ARGUMENT);
  return rule_shell_special(setup, at, c, READS_WHOLE_ARGUMENT);
}

[[gnu::always_inline]] constexpr Effect rule_plain(const PassSetup &setup, const CharacterAt &at, unsigned char c) {
  return decide(setup, at, c, effect_of(1, true));
}

// Any other byte: the character that starts here, which may be longer than
// one byte, is escaped octal when it is not printable and escapes are on.
[[gnu::always_inline]] constexpr Effect rule_other(const PassSetup &setup, const CharacterAt &at, unsigned char c,
                            const CharacterReading &reading) {
  const char *character = at.arg + at.i;
  size_t length = reading.length;
  Effect effect = effect_of(length, reading.printable, READS_LOCALE);
  if (reading.decoded && length > 1) {
    // A byte-reading shell takes such a trailing byte for the special
    // character it equals: bare, or between double quotes.
    if (setup.shell_mode && setup.omit_outer && has_trailing_byte_in(character, length, "[\\^`{|}"))
      return start_over(effect);
    if (has_trailing_byte_in(character, length, "\"$\\`"))
      effect.double_quote_safe = false;
  }
  if (!reading.printable && setup.use_escapes) {
    // Each byte begins an escape of its own: "\\" and three octal digits.
    if (setup.omit_outer)
      return start_over(effect);
    if (setup.shell_mode)
      effect.segment = SegmentEffect::open;
    effect.copied = length;
    effect.copied_as_octal = true;
    return effect;
  }
  if (length > 1) {
    effect.reads |= setup.check_end_quote ? READS_END_QUOTE : 0;
    if (at.ends_quote)
      write(effect, "\\", 1);
    effect.segment = SegmentEffect::close;
    effect.copied = length;
    return effect;
  }
  return decide(setup, at, c, effect);
}

// The rule of c's class; read() gives how the locale reads the character,
// asked only by the rule of the "other" class.
template <typename Read>
[[gnu::always_inline]] constexpr Effect apply_class_rule(const PassSetup &setup, const CharacterAt &at, unsigned char c,
                                  Read read) {
  switch (byte_classes.of[c]) {
  case CLASS_NUL:
    return rule_nul(setup, at);
  case CLASS_C_CONTROL:
    return rule_c_control(setup, at, c);
  case CLASS_WORD_BREAK:
    return rule_word_break(setup, at, c);
  case CLASS_BACKSLASH:
    return rule_backslash(setup, at);
  case CLASS_QUESTION_MARK:
    return rule_question_mark(setup, at);
  case CLASS_SINGLE_QUOTE:
    return rule_single_quote(setup, at);
  case CLASS_BLANK:
    return rule_blank(setup, at, c);
  case CLASS_WORD_START:
    return rule_word_start(setup, at, c);
  case CLASS_BRACE:
    return rule_brace(setup, at, c);
  case CLASS_SHELL_SPECIAL:
    return rule_shell_special(setup, at, c);
  case CLASS_PLAIN:
    return rule_plain(setup, at, c);
  case CLASS_OTHER:
    break;
  }
  return rule_other(setup, at, c, read());
}

constexpr bool printable_in_single_byte_locale(const unsigned short *ctype_table, unsigned char c) {
  return (ctype_table[c] & libc_internals::printable_class) != 0;
}

constexpr CharacterReading single_byte_reading(const unsigned short *ctype_table, unsigned char c) {
  return {1, printable_in_single_byte_locale(ctype_table, c), true};
}

// Decides once for the run how the multibyte locale's characters are read:
// whether decode_multibyte_char would take undecodable bytes one by one
// (asked of the locale's name, as it asks on every such byte), and whether
// decode_utf8_char, which gives what mbrtoc32 gives in a UTF-8 locale, may
// read in its place.
void set_up_reader(RunState &run) {
  run.bytes_are_characters = !locale_is_nontrivial(LC_CTYPE);
  run.utf8 = !run.bytes_are_characters && ascii_casecmp(current_charset_name(), "UTF-8") == 0;
  run.printable = printable_set_of_current_locale();
  run.reader_ready = true;
}

// How a multibyte character reads, from the decoder's result on the left
// bytes at character.
[[gnu::always_inline]] inline CharacterReading reading_of_result(const RunState &run, size_t result,
                                                                 char32_t decoded,
                                                                 const char *character,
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
inline CharacterReading read_utf8_character(const QuotePass &pass, size_t i) {
  const char *character = pass.arg + i;
  size_t left = pass.arg_size - i;
  char32_t decoded = 0;
  size_t result =
      decode_utf8_char(&decoded, reinterpret_cast<const unsigned char *>(character), left);
  return reading_of_result(pass.run, result, decoded, character, left);
}

// The character that starts at i in a multibyte locale. Out of line, so that
// the reading of a single-byte locale stays as small.
[[gnu::noinline]] CharacterReading read_multibyte_character(QuotePass &pass) {
  if (pass.arg_size == SIZE_MAX)
    pass.arg_size = strlen(pass.arg);
  RunState &run = pass.run;
  if (!run.reader_ready)
    set_up_reader(run);
  if (run.utf8)
    return read_utf8_character(pass, run.i);
  const char *character = pass.arg + run.i;
  size_t left = pass.arg_size - run.i;
  char32_t decoded = 0;
  mbstate_t state;
  memset(&state, 0, sizeof state);
  size_t result =
      decode_multibyte_char_decided(&decoded, character, left, &state, run.bytes_are_characters);
  return reading_of_result(run, result, decoded, character, left);
}

// The character that starts at i, as the locale reads it.
CharacterReading read_character(QuotePass &pass, unsigned char c) {
  if (pass.run.single_byte_locale)
    return single_byte_reading(pass.run.ctype_table, c);
  return read_multibyte_character(pass);
}

// ---- Engine: the pass driver -----------------------------------------------

// Declared here, defined with the accelerators below; called once a pass or
// once a run, and small, so they go inline.
bool take_accelerated_run(QuotePass &pass, unsigned char c);
[[gnu::always_inline]] inline void start_accelerators(QuotePass &pass);
[[gnu::always_inline]] inline void choose_accelerators(QuotePass &pass);

bool at_end(const QuotePass &pass) {
  return pass.arg_size == SIZE_MAX ? pass.arg[pass.run.i] == '\0' : pass.run.i == pass.arg_size;
}

// True when the end quote starts at i. It is compared only where it can
// occur; an end quote of more than one byte needs the argument's length.
[[gnu::always_inline]] inline bool end_quote_here(QuotePass &pass) {
  const PassSetup &setup = pass.setup;
  size_t i = pass.run.i;
  if (pass.arg[i] != setup.end_quote[0])
    return false;
  if (setup.end_quote_len == 1)
    return true;
  if (pass.arg_size == SIZE_MAX)
    pass.arg_size = strlen(pass.arg);
  return setup.end_quote_len <= pass.arg_size - i &&
         memcmp(pass.arg + i, setup.end_quote, setup.end_quote_len) == 0;
}

constexpr void note_not_double_quote_safe(QuotePass &pass) {
  if (!pass.run.all_double_quote_safe)
    return;
  pass.run.all_double_quote_safe = false;
  if (pass.setup.shell_mode && !pass.setup.omit_outer && !std::is_constant_evaluated())
    choose_accelerators(pass);
}

// Counting ahead begins at the first single quote of a shell pass, unless a
// character met before has already ruled the STYLE_C form out: the pass then
// stores on, as the run after counting would.
constexpr void may_count_ahead(RunState &run) {
  if (run.counting == Counting::not_begun && run.store_limit != 0 && run.all_double_quote_safe) {
    run.counting = Counting::ahead;
    run.saved_limit = run.store_limit;
    run.store_limit = 0;
  }
}

constexpr void apply_segment_effect(QuotePass &pass, SegmentEffect segment) {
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

// Writes `count` argument bytes from `from` as octal escapes, "\\ddd" each.
constexpr void write_octal_escapes(QuotePass &pass, const char *from, size_t count) {
  for (size_t k = 0; k < count; ++k)
    write_text(pass, octal_escapes.of[static_cast<unsigned char>(from[k])], 4);
}

// A character's bytes: a few, as a rule, which a loop stores faster than a
// call of memcpy would.
constexpr size_t short_copy_at_most = 8;

constexpr void copy_bytes(QuotePass &pass, const char *from, size_t count) {
  if (count <= short_copy_at_most || std::is_constant_evaluated())
    write_text(pass, from, count);
  else
    emit_run(pass, from, count);
}

constexpr void write_effect_text(QuotePass &pass, const Effect &effect) {
  size_t room = store_room(pass.run);
  size_t stored = effect.text_len < room ? effect.text_len : room;
  for (size_t k = 0; k < stored; ++k)
    pass.buffer[pass.run.result_len + k] = text_byte(effect, static_cast<unsigned>(k));
  pass.run.result_len = add_saturated(pass.run.result_len, effect.text_len);
}

// The one place where a rule's effect changes the run; false when the pass
// has to start over.
[[gnu::always_inline]] constexpr bool apply_effect(QuotePass &pass, const Effect &effect) {
  RunState &run = pass.run;
  if (effect.pass == PassEffect::start_over)
    return false;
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
      copy_bytes(pass, from, effect.copied);
  }
  if (!effect.double_quote_safe)
    note_not_double_quote_safe(pass);
  run.i += effect.consumed;
  return true;
}

// The effect of the character at i: the end-quote check and the rule of its
// class.
[[gnu::always_inline]] inline Effect character_effect(QuotePass &pass, unsigned char c) {
  bool ends_quote = false;
  if (pass.setup.check_end_quote && end_quote_here(pass)) {
    if (pass.setup.omit_outer)
      return start_over(effect_of(1, false, READS_END_QUOTE));
    ends_quote = true;
  }
  CharacterAt at = {pass.arg, pass.arg_size, pass.run.i, ends_quote};
  Effect effect = apply_class_rule(pass.setup, at, c, [&pass, c] {
    return pass.assumed_reading ? *pass.assumed_reading : read_character(pass, c);
  });
  // An end quote of more than one byte is found by reading on.
  if (pass.setup.check_end_quote && pass.setup.end_quote_len > 1 &&
      c == static_cast<unsigned char>(pass.setup.end_quote[0]))
    effect.reads |= READS_NEXT;
  return effect;
}

// False when the pass has to start over. Out of line, so that the scan
// around the runs stays small.
[[gnu::noinline]] bool render_character(QuotePass &pass, unsigned char c) {
  return apply_effect(pass, character_effect(pass, c));
}

enum class ScanEnd { complete, start_over, store_again };

// Runs over the whole argument. Counting ahead ends at the first character
// that rules the STYLE_C form out: the run has learnt what it counts for.
ScanEnd scan(QuotePass &pass) {
  while (!at_end(pass)) {
    if (pass.run.counting == Counting::ahead && !pass.run.all_double_quote_safe)
      return ScanEnd::store_again;
    unsigned char c = static_cast<unsigned char>(pass.arg[pass.run.i]);
    if (take_accelerated_run(pass, c))
      continue;
    if (!render_character(pass, c))
      return ScanEnd::start_over;
  }
  return ScanEnd::complete;
}

const char *look_up_mark(const char *message_id, QuoteStyle style) {
  const char *translation = library_text(message_id);
  return translation == message_id ? locale_quote_mark(message_id, style) : translation;
}

// The marks of STYLE_LOCALE and STYLE_CLOCALE, looked up once and kept for
// as long as nothing that the lookups depend on has changed.
struct QuoteMarks {
  const char *opening;
  const char *end_quote;
  size_t opening_len, end_quote_len;
};

struct KeptQuoteMarks {
  CatalogueContext context;
  bool known[2]; // by style: STYLE_LOCALE, STYLE_CLOCALE
  QuoteMarks marks[2];
};

// One record for the process, not one per thread: a thread-local block would
// give the executable a TLS segment, which every start of every program pays
// for. A thread that finds the record in another thread's hands looks the
// marks up afresh instead of waiting, so the record is never read while it is
// being written.
KeptQuoteMarks kept_quote_marks;
int kept_quote_marks_in_use;

QuoteMarks look_up_quote_marks(QuoteStyle style) {
  QuoteMarks marks;
  marks.opening = look_up_mark(opening_mark_id, style);
  marks.end_quote = look_up_mark(end_quote_mark_id, style);
  marks.opening_len = strlen(marks.opening);
  marks.end_quote_len = strlen(marks.end_quote);
  return marks;
}

QuoteMarks kept_or_fresh_quote_marks(KeptQuoteMarks &kept, QuoteStyle style) {
  if (!catalogue_context_holds(kept.context)) {
    record_catalogue_context(kept.context);
    kept.known[0] = kept.known[1] = false;
  }
  int index = style == STYLE_CLOCALE;
  if (!kept.known[index]) {
    kept.marks[index] = look_up_quote_marks(style);
    kept.known[index] = true;
  }
  return kept.marks[index];
}

QuoteMarks locale_quote_marks(QuoteStyle style) {
  if (__atomic_exchange_n(&kept_quote_marks_in_use, 1, __ATOMIC_ACQUIRE) != 0)
    return look_up_quote_marks(style);
  QuoteMarks marks = kept_or_fresh_quote_marks(kept_quote_marks, style);
  __atomic_store_n(&kept_quote_marks_in_use, 0, __ATOMIC_RELEASE);
  return marks;
}

// The style's part of a pass's set-up: effective style, escapes, quotes.
void set_up_style(PassSetup &setup, QuoteStyle style, const char *open_quote,
                  const char *close_quote) {
  if (static_cast<uint32_t>(style) >= static_cast<uint32_t>(style_count))
    abort();
  const StylePassSetup &entry =
      style_pass_setups.of[style][(setup.flags & QUOTE_ELIDE_OUTER) != 0];
  // One copy of the whole record: this runs at the start of every pass.
  __builtin_memcpy(static_cast<StyleSetup *>(&setup), &entry.setup, sizeof(StyleSetup));
  if (entry.marks < Marks::locale) {
    setup.opening = setup.end_quote = entry.mark;
    setup.opening_len = setup.end_quote_len = entry.mark_len;
    return;
  }
  switch (entry.marks) {
  case Marks::none:
  case Marks::single_quote:
  case Marks::double_quote:
    return;
  case Marks::locale: {
    QuoteMarks marks = locale_quote_marks(style);
    setup.opening = marks.opening;
    setup.end_quote = marks.end_quote;
    setup.opening_len = marks.opening_len;
    setup.end_quote_len = marks.end_quote_len;
    return;
  }
  case Marks::custom:
    // A custom record without its strings is the caller's error.
    if (!open_quote || !close_quote)
      abort();
    setup.opening = open_quote;
    setup.end_quote = close_quote;
    setup.opening_len = strlen(open_quote);
    setup.end_quote_len = strlen(close_quote);
    return;
  }
}

void set_up_pass(QuotePass &pass, size_t buffer_size, QuoteStyle style, const char *open_quote,
                 const char *close_quote) {
  PassSetup &setup = pass.setup;
  set_up_style(setup, style, open_quote, close_quote);
  // Without branches: this runs at the start of every pass.
  bool escapes_outside_shell = setup.use_escapes & !setup.shell_mode;
  setup.check_end_quote = escapes_outside_shell & (setup.end_quote_len != 0);
  RunState &run = pass.run;
  run.store_limit = buffer_size;
  run.saved_limit = 0;
  run.counting = Counting::not_begun;
  run.saw_single_quote = false;
  run.all_double_quote_safe = true;
}

// Starts a run over the argument: the part of the set-up that the second run
// of a counting shell pass repeats.
void begin_run(QuotePass &pass) {
  RunState &run = pass.run;
  run.single_byte_locale = MB_CUR_MAX == 1;
  if (run.single_byte_locale)
    run.ctype_table = libc_internals::character_class_table();
  run.reader_ready = false;
  run.result_len = 0;
  run.in_dollar_segment = false;
  run.i = 0;
  start_accelerators(pass);
  // The styles without quotes have an empty opening and end quote.
  if (!pass.setup.omit_outer && pass.setup.opening_len != 0)
    write_text(pass, pass.setup.opening, pass.setup.opening_len);
}

enum class PassEnd { finished, start_over, c_form };

PassEnd run_pass(QuotePass &pass) {
  const PassSetup &setup = pass.setup;
  RunState &run = pass.run;
  for (;;) {
    begin_run(pass);
    ScanEnd end = scan(pass);
    if (end == ScanEnd::start_over)
      return PassEnd::start_over;
    if (end == ScanEnd::complete) {
      if (run.result_len == 0 && setup.shell_mode && setup.omit_outer)
        return PassEnd::start_over;
      if (!(setup.shell_mode && !setup.omit_outer && run.saw_single_quote))
        break;
      if (run.all_double_quote_safe)
        return PassEnd::c_form;
      if (run.counting != Counting::ahead)
        break;
    }
    // Counting ahead has ruled the STYLE_C form out: store the shell form.
    run.store_limit = run.saved_limit;
    run.counting = Counting::storing_again;
  }
  if (!setup.omit_outer && setup.end_quote_len != 0)
    write_text(pass, setup.end_quote, setup.end_quote_len);
  if (run.result_len < run.store_limit)
    pass.buffer[run.result_len] = '\0';
  return PassEnd::finished;
}

// ---- Engine: accelerators --------------------------------------------------
//
// Whatever an accelerator knows about a byte comes from running the class
// rules above on it: which bytes a kind of pass stores unchanged (copied in
// runs), and what each byte becomes in a pass of binary data (looked up).

// The set-ups that a kind of pass stands for. A byte is plain in the kind
// when the rules store it unchanged in each of them, wherever it stands in
// the argument and however the locale reads it.
struct ProbeSetup {
  bool use_escapes;
  bool omit_outer;
};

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

constexpr ShellPhase shell_phase(const PassSetup &setup, const RunState &run) {
  if (setup.omit_outer)
    return ShellPhase::bare;
  return run.all_double_quote_safe ? ShellPhase::quoted_double_quote_safe : ShellPhase::quoted;
}

enum class StyleFamily : unsigned char { literal, shell, escaping };

constexpr StyleFamily family_of(QuoteStyle effective) {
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

constexpr LocaleReading any_multibyte = LocaleReading::multibyte;

constexpr PassKindKey pass_kinds[KIND_COUNT] = {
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

// What the probes of a kind start from: its set-ups, found in the styles'
// traits (every style, with the flag and without, that falls in the kind).
struct PassKindTraits {
  bool shell_mode;
  bool all_double_quote_safe; // at the start of the probe
  bool must_stay_double_quote_safe;
  LocaleReading reading;
  ProbeSetup setups[4];
  int setup_count;
};

constexpr bool falls_in(const PassKindKey &key, const StyleSetup &setup) {
  if (family_of(setup.style) != key.family)
    return false;
  if (key.family != StyleFamily::shell)
    return true;
  if ((key.phase == ShellPhase::bare) != setup.omit_outer)
    return false;
  return key.escapes == EscapesIn::any || (key.escapes == EscapesIn::on) == setup.use_escapes;
}

constexpr PassKindTraits traits_of_kind(const PassKindKey &key) {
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
      ProbeSetup probe = {setup.use_escapes, setup.omit_outer};
      bool known = false;
      for (int s = 0; s < traits.setup_count; ++s)
        known = known || (traits.setups[s].use_escapes == probe.use_escapes &&
                          traits.setups[s].omit_outer == probe.omit_outer);
      if (!known)
        traits.setups[traits.setup_count++] = probe;
    }
  return traits;
}

constexpr PassKindTraits make_pass_kind_traits(PassKind kind) {
  return traits_of_kind(pass_kinds[kind]);
}

// The derived tables, made once, by the compiler; they depend on no locale.
struct DerivedTables {
  PlainBytes plain[KIND_COUNT];
  // KIND_ESCAPING less the start of the commonest end quotes.
  PlainBytes escaping_but_double_quote;
  PlainBytes escaping_but_single_quote;
  // The effect of a single quote after another byte in each kind of shell
  // pass, where it is always the same; single_quote_known is false where it
  // is not.
  Effect single_quote_effect[KIND_COUNT];
  bool single_quote_known[KIND_COUNT];
  // The kinds that store a printable UTF-8 character of two to four bytes
  // unchanged, wherever it stands: their runs take such characters too.
  bool copies_printable_utf8[KIND_COUNT];
};

// The set-up of a probe of the kind.
constexpr PassSetup probe_setup_of(const PassKindTraits &traits, const ProbeSetup &probe_setup) {
  PassSetup setup{};
  setup.style = traits.shell_mode         ? STYLE_SHELL_ALWAYS
                : probe_setup.use_escapes ? STYLE_C
                                          : STYLE_LITERAL;
  setup.flags = 0;
  setup.extra_quoted = nullptr;
  setup.use_escapes = probe_setup.use_escapes;
  setup.omit_outer = probe_setup.omit_outer;
  setup.shell_mode = traits.shell_mode;
  setup.extra_counts = false;
  setup.check_end_quote = false;
  setup.opening = setup.end_quote = traits.shell_mode ? "'" : "\"";
  setup.opening_len = setup.end_quote_len = setup.style == STYLE_LITERAL ? 0 : 1;
  return setup;
}

// The rule's effect on arg[i] in a probe of the kind, the character read as
// reading.
constexpr Effect probe_effect(const PassKindTraits &traits, const ProbeSetup &probe_setup,
                              const char *arg, size_t arg_size, size_t i,
                              const CharacterReading &reading) {
  PassSetup setup = probe_setup_of(traits, probe_setup);
  CharacterAt at = {arg, arg_size, i, false};
  return apply_class_rule(setup, at, static_cast<unsigned char>(arg[i]),
                          [&reading] { return reading; });
}

// True when an effect writes the `length` bytes at `character` unchanged,
// consumes just them and asks nothing more of the pass; must_stay_safe: and
// the character is double-quote safe.
constexpr bool stores_unchanged(const Effect &effect, const char *character, size_t length,
                                bool must_stay_safe) {
  if (effect.pass != PassEffect::go_on || effect.consumed != length || effect.copied_as_octal ||
      effect.segment == SegmentEffect::open ||
      (must_stay_safe && !effect.double_quote_safe))
    return false;
  if (effect.copied == length && effect.text_len == 0)
    return true;
  return effect.copied == 0 && length == 1 && effect.text_len == 1 &&
         text_byte(effect, 0) == character[0];
}

// True when the rule of arg[i] stores the character's bytes unchanged,
// consumes just them and leaves the state that the scan keeps as it was.
constexpr bool rule_stores_unchanged(const PassKindTraits &traits, const ProbeSetup &probe_setup,
                                     const char *arg, size_t arg_size, size_t i,
                                     const CharacterReading &reading) {
  Effect effect = probe_effect(traits, probe_setup, arg, arg_size, i, reading);
  return stores_unchanged(effect, arg + i, reading.length, traits.must_stay_double_quote_safe);
}

// The byte, as a character of one byte: alone, first, and inside.
constexpr bool one_byte_is_plain(const PassKindTraits &traits, unsigned char byte) {
  const CharacterReading readings[] = {{1, true, true}, {1, false, true}, {1, false, false}};
  const char b = static_cast<char>(byte);
  const char alone[] = {b};
  const char first[] = {b, 'x'};
  const char inside[] = {'x', b, 'x'};
  for (int s = 0; s < traits.setup_count; ++s)
    for (const CharacterReading &reading : readings)
      if (!rule_stores_unchanged(traits, traits.setups[s], alone, 1, 0, reading) ||
          !rule_stores_unchanged(traits, traits.setups[s], first, 2, 0, reading) ||
          !rule_stores_unchanged(traits, traits.setups[s], inside, 3, 1, reading))
        return false;
  return true;
}

// The byte as the first of a character of two bytes.
constexpr bool leading_byte_is_plain(const PassKindTraits &traits, unsigned char byte) {
  const CharacterReading readings[] = {{2, true, true}, {2, false, true}, {2, false, false}};
  const char b = static_cast<char>(byte);
  const char first[] = {b, 'a'};
  const char inside[] = {'x', b, 'a'};
  for (int s = 0; s < traits.setup_count; ++s)
    for (const CharacterReading &reading : readings)
      if (!rule_stores_unchanged(traits, traits.setups[s], first, 2, 0, reading) ||
          !rule_stores_unchanged(traits, traits.setups[s], inside, 3, 1, reading))
        return false;
  return true;
}

// In a UTF-8 locale: a byte from C0 up as the first of a character of two to
// four bytes, whose trailing bytes are continuation bytes (none of which is
// ASCII, so any two of them stand for all). A byte from 80 to BF never
// starts a character.
constexpr bool utf8_leading_byte_is_plain(const PassKindTraits &traits, unsigned char byte) {
  if (byte < 0xC0)
    return true;
  const char b = static_cast<char>(byte);
  for (size_t length = 2; length <= 4; ++length) {
    const CharacterReading readings[] = {
        {length, true, true}, {length, false, true}, {length, false, false}};
    for (char trailing : {'\x80', '\xBF'}) {
      const char first[] = {b, trailing, trailing, trailing};
      const char inside[] = {'x', b, trailing, trailing, trailing};
      for (int s = 0; s < traits.setup_count; ++s)
        for (const CharacterReading &reading : readings)
          if (!rule_stores_unchanged(traits, traits.setups[s], first, length, 0, reading) ||
              !rule_stores_unchanged(traits, traits.setups[s], inside, length + 1, 1, reading))
            return false;
    }
  }
  return true;
}

// A run copies a character byte by byte. Where a character can be longer
// than one byte, a byte above 7F may start one, and its run then holds its
// trailing bytes too: so in most multibyte locales it is plain only where
// every byte but NUL is. In UTF-8 the trailing bytes are above 7F too, and
// it is enough that the byte is plain as every character it may start.
constexpr void derive_plain_bytes(const PassKindTraits &traits, PlainBytes &plain) {
  plain.of[0] = false; // it ends an unmeasured argument
  bool every_byte_plain = true;
  for (unsigned byte = 1; byte < 256; ++byte) {
    plain.of[byte] = one_byte_is_plain(traits, static_cast<unsigned char>(byte));
    every_byte_plain = every_byte_plain && plain.of[byte];
  }
  for (unsigned byte = 0x80; byte < 256; ++byte) {
    const unsigned char b = static_cast<unsigned char>(byte);
    switch (traits.reading) {
    case LocaleReading::single_byte:
      break;
    case LocaleReading::utf8:
      plain.of[byte] = plain.of[byte] && utf8_leading_byte_is_plain(traits, b);
      break;
    case LocaleReading::multibyte:
      plain.of[byte] = plain.of[byte] && every_byte_plain && leading_byte_is_plain(traits, b);
      break;
    }
  }
}

constexpr PlainSearch search_for(const PlainBytes &plain) {
  bool all_but_quote = true;
  for (unsigned byte = 1; byte < 256; ++byte)
    if (!plain.of[byte] && byte != '\'')
      all_but_quote = false;
  if (!all_but_quote)
    return PlainSearch::by_table;
  return plain.of[static_cast<unsigned char>('\'')] ? PlainSearch::up_to_nul
                                                    : PlainSearch::up_to_single_quote;
}

// The effect of the rule of a single quote after another byte in a kind of
// shell pass, when the driver applies it the same way inside a $'...'
// segment and outside: it consumes the quote alone, leaves no segment open
// and begins no counting. Outside the shell the end quote may be a single
// quote, and the plain bytes cover the rest.
constexpr void derive_single_quote_effect(DerivedTables &tables, PassKind kind) {
  const PassKindTraits traits = make_pass_kind_traits(kind);
  tables.single_quote_known[kind] = false;
  if (!traits.shell_mode)
    return;
  const char arg[] = {'x', '\''};
  const CharacterReading reading = {1, true, true};
  Effect effect = probe_effect(traits, traits.setups[0], arg, 2, 1, reading);
  for (int s = 1; s < traits.setup_count; ++s)
    if (!(probe_effect(traits, traits.setups[s], arg, 2, 1, reading) == effect))
      return;
  char first_text[8] = {};
  size_t first_len = 0;
  for (bool in_dollar_segment : {false, true}) {
    QuotePass probe{};
    char out[sizeof first_text] = {};
    probe.buffer = out;
    probe.arg = arg;
    probe.arg_size = 2;
    probe.setup = probe_setup_of(traits, traits.setups[0]);
    probe.run.i = 1;
    probe.run.store_limit = sizeof out;
    probe.run.all_double_quote_safe = traits.all_double_quote_safe;
    probe.run.in_dollar_segment = in_dollar_segment;
    if (!apply_effect(probe, effect))
      return;
    const RunState &run = probe.run;
    if (run.i != 2 || run.in_dollar_segment || run.counting != Counting::not_begun ||
        run.result_len > sizeof out || (in_dollar_segment && run.result_len != first_len))
      return;
    for (size_t k = 0; k < run.result_len; ++k) {
      if (in_dollar_segment && first_text[k] != out[k])
        return;
      first_text[k] = out[k];
    }
    first_len = run.result_len;
  }
  tables.single_quote_effect[kind] = effect;
  tables.single_quote_known[kind] = true;
}

constexpr PlainBytes plain_bytes_of_kind(PassKind kind) {
  PlainBytes plain{};
  derive_plain_bytes(make_pass_kind_traits(static_cast<PassKind>(kind)), plain);
  return plain;
}

constexpr PlainBytes without_byte(PlainBytes plain, char byte) {
  plain.of[static_cast<unsigned char>(byte)] = false;
  plain.search = search_for(plain);
  return plain;
}

// A printable UTF-8 character of each length, first and after another byte,
// as a kind's rules store it. Its trailing bytes are continuation bytes, 80
// to BF, which no byte-reading shell takes for anything else.
constexpr bool stores_printable_utf8_unchanged(const PassKindTraits &traits) {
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

constexpr DerivedTables derive_tables(const PlainBytes (&plain)[KIND_COUNT]) {
  DerivedTables tables{};
  for (int kind = 0; kind < KIND_COUNT; ++kind) {
    tables.plain[kind] = plain[kind];
    tables.plain[kind].search = search_for(plain[kind]);
    tables.copies_printable_utf8[kind] =
        make_pass_kind_traits(static_cast<PassKind>(kind)).reading != LocaleReading::single_byte &&
        stores_printable_utf8_unchanged(make_pass_kind_traits(static_cast<PassKind>(kind)));
    derive_single_quote_effect(tables, static_cast<PassKind>(kind));
  }
  tables.escaping_but_double_quote = without_byte(plain[KIND_ESCAPING], '"');
  tables.escaping_but_single_quote = without_byte(plain[KIND_ESCAPING], '\'');
  return tables;
}

// Each kind's table is a constant expression of its own, which keeps every
// one of them within the compiler's limit on the steps of one.
constexpr PlainBytes literal_plain_bytes = plain_bytes_of_kind(KIND_LITERAL);
constexpr PlainBytes shell_bare_plain_bytes = plain_bytes_of_kind(KIND_SHELL_BARE);
constexpr PlainBytes shell_quoted_plain_bytes = plain_bytes_of_kind(KIND_SHELL_QUOTED);
constexpr PlainBytes shell_unsafe_escapes_plain_bytes =
    plain_bytes_of_kind(KIND_SHELL_UNSAFE_ESCAPES);
constexpr PlainBytes shell_unsafe_multibyte_plain_bytes =
    plain_bytes_of_kind(KIND_SHELL_UNSAFE_MULTIBYTE);
constexpr PlainBytes shell_unsafe_single_byte_plain_bytes =
    plain_bytes_of_kind(KIND_SHELL_UNSAFE_SINGLE_BYTE);
constexpr PlainBytes shell_unsafe_utf8_plain_bytes = plain_bytes_of_kind(KIND_SHELL_UNSAFE_UTF8);
constexpr PlainBytes escaping_plain_bytes = plain_bytes_of_kind(KIND_ESCAPING);
constexpr PlainBytes kind_plain_bytes[KIND_COUNT] = {
    literal_plain_bytes,
    shell_bare_plain_bytes,
    shell_quoted_plain_bytes,
    shell_unsafe_escapes_plain_bytes,
    shell_unsafe_multibyte_plain_bytes,
    shell_unsafe_single_byte_plain_bytes,
    shell_unsafe_utf8_plain_bytes,
    escaping_plain_bytes,
};

constexpr DerivedTables derived = derive_tables(kind_plain_bytes);

constexpr PlainBytes no_plain_bytes = {};

// Whether the library's decoder reads the multibyte locale: asked of the
// locale at most once a run, and only by a kind that depends on it.
bool reads_utf8(QuotePass &pass) {
  if (!pass.run.reader_ready)
    set_up_reader(pass.run);
  return pass.run.utf8;
}

PassKind kind_of(QuotePass &pass) {
  const PassSetup &setup = pass.setup;
  if (setup.style == STYLE_LITERAL)
    return KIND_LITERAL;
  if (!setup.shell_mode)
    return KIND_ESCAPING;
  switch (shell_phase(setup, pass.run)) {
  case ShellPhase::bare:
    return KIND_SHELL_BARE;
  case ShellPhase::quoted_double_quote_safe:
    return KIND_SHELL_QUOTED;
  case ShellPhase::quoted:
    break;
  }
  if (setup.use_escapes)
    return KIND_SHELL_UNSAFE_ESCAPES;
  if (pass.run.single_byte_locale)
    return KIND_SHELL_UNSAFE_SINGLE_BYTE;
  return reads_utf8(pass) ? KIND_SHELL_UNSAFE_UTF8 : KIND_SHELL_UNSAFE_MULTIBYTE;
}

// The kind's plain bytes, less the members of extra_quoted where the set
// counts, the first byte of the end quote where it is looked for, and the
// question mark where trigraphs are split. A table of the pass's own is made
// only when one of them is plain in the kind's.
void take_out_bytes_of_the_pass(QuotePass &pass) {
  Accelerators &accel = pass.accel;
  const PassSetup &setup = pass.setup;
  const PlainBytes *base = accel.plain;
  unsigned char end_quote_first =
      setup.check_end_quote ? static_cast<unsigned char>(setup.end_quote[0]) : 0;
  bool trigraphs = splits_trigraphs(setup) && base->of[static_cast<unsigned char>('?')];
  uint32_t extra_words = 0;
  if (setup.extra_quoted && setup.extra_counts)
    for (int w = 0; w < 8; ++w)
      extra_words |= setup.extra_quoted[w];
  if (!base->of[end_quote_first] && !trigraphs && extra_words == 0)
    return;
  if (!trigraphs && extra_words == 0 && accel.kind == KIND_ESCAPING) {
    if (end_quote_first == '"') {
      accel.plain = &derived.escaping_but_double_quote;
      return;
    }
    if (end_quote_first == '\'') {
      accel.plain = &derived.escaping_but_single_quote;
      return;
    }
  }
  accel.own_plain = *base;
  accel.own_plain.search = PlainSearch::by_table;
  accel.own_plain.of[end_quote_first] = false;
  if (trigraphs)
    accel.own_plain.of[static_cast<unsigned char>('?')] = false;
  for (unsigned w = 0; extra_words != 0 && w < 8; ++w)
    for (uint32_t bits = setup.extra_quoted[w]; bits != 0; bits &= bits - 1)
      accel.own_plain.of[w * 32 + __builtin_ctz(bits)] = false;
  accel.plain = &accel.own_plain;
}

// The bytes that the pass copies in runs, for its kind at this point.
inline void choose_accelerators(QuotePass &pass) {
  Accelerators &accel = pass.accel;
  accel.ascii_nibbles_made = false;
  if (by_rules_alone(pass)) {
    accel.plain = &no_plain_bytes;
    return;
  }
  accel.kind = kind_of(pass);
  accel.plain = &derived.plain[accel.kind];
  // The end quote, extra_quoted or the trigraph rule may take bytes out.
  const PassSetup &setup = pass.setup;
  if (setup.check_end_quote | ((setup.flags & QUOTE_SPLIT_TRIGRAPHS) != 0) |
      (setup.extra_counts & (setup.extra_quoted != nullptr)))
    take_out_bytes_of_the_pass(pass);
}

inline void start_accelerators(QuotePass &pass) {
  Accelerators &accel = pass.accel;
  accel.fixed_outputs = FixedOutputsState::not_made;
  accel.next_nul = 0;
  choose_accelerators(pass);
}

// The first position from end on, below limit, whose byte has a zero entry in
// table (limit when there is none), four bytes a step where it can.
template <typename Entry>
size_t run_end_in(const Entry *table, const unsigned char *arg, size_t end, size_t limit) {
  while (limit - end >= 4 && table[arg[end]] && table[arg[end + 1]] && table[arg[end + 2]] &&
         table[arg[end + 3]])
    end += 4;
  while (end < limit && table[arg[end]])
    ++end;
  return end;
}

// The end of the run of plain bytes that starts at i. The NUL that ends an
// unmeasured argument is never plain, so it ends the run too. Where every
// byte but NUL (and the single quote) is plain, the C library finds the end.
size_t plain_run_end(QuotePass &pass) {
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
  case PlainSearch::by_table:
    break;
  }
  return run_end_in(pass.accel.plain->of, arg, end, pass.arg_size);
}

// Copies the bytes from i to end unchanged, as the rules store them: after
// the close of a $'...' segment that is open.
[[gnu::always_inline]] inline void copy_unchanged_to(QuotePass &pass, size_t end) {
  size_t start = pass.run.i;
  pass.run.i = end;
  if (pass.run.in_dollar_segment)
    close_dollar_segment(pass);
  emit_run(pass, pass.arg + start, end - start);
}

// Copies the run of plain bytes at i in one go.
void copy_plain_run(QuotePass &pass) { copy_unchanged_to(pass, plain_run_end(pass)); }

// True when the locale is UTF-8 and the runs below can read it: the
// library's decoder and a printability set; the argument is then measured,
// as the rule of the "other" class measures it.
bool ready_for_utf8_runs(QuotePass &pass) {
  RunState &run = pass.run;
  if (!run.reader_ready)
    set_up_reader(run);
  if (!run.utf8 || run.printable == nullptr)
    return false;
  if (pass.arg_size == SIZE_MAX)
    pass.arg_size = strlen(pass.arg);
  return true;
}

// Where the runs of copied UTF-8 text end: before the end quote, which the
// rules escape. One that begins with an ASCII byte is out of the plain table.
Utf8RunStop utf8_run_stop(const PassSetup &setup) {
  Utf8RunStop stop = {reinterpret_cast<const unsigned char *>(setup.end_quote), 0};
  if (setup.check_end_quote && static_cast<unsigned char>(setup.end_quote[0]) >= 0x80)
    stop.length = setup.end_quote_len;
  return stop;
}

// The plain ASCII bytes for the thirty-two-byte steps of a long UTF-8 run,
// made on their first use in the pass; null where the processor has no
// steps.
const AsciiNibbleSet *ascii_nibbles_for_steps(Accelerators &accel) {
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
bool copy_utf8_run(QuotePass &pass) {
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
constexpr size_t run_bytes_at_most = size_t{1} << 28;

size_t run_limit(const QuotePass &pass) {
  if (pass.arg_size <= run_bytes_at_most)
    return pass.arg_size;
  size_t left = pass.arg_size - pass.run.i; // SIZE_MAX - i while unmeasured
  return pass.run.i + (left < run_bytes_at_most ? left : run_bytes_at_most);
}

// A byte of the "other" class that, in a single-byte locale with escapes,
// the rule writes as an octal escape: one that is not printable.
bool takes_octal_escape(const unsigned short *ctype_table, unsigned char byte) {
  return byte_classes.of[byte] == CLASS_OTHER &&
         !printable_in_single_byte_locale(ctype_table, byte);
}

// In a UTF-8 locale, with escapes and quotes written: the length of the
// character at i when the rule of the "other" class writes it as the octal
// escapes of its bytes (one that is not printable), or 0.
size_t unprintable_utf8_length(const QuotePass &pass, size_t i) {
  if (byte_classes.of[static_cast<unsigned char>(pass.arg[i])] != CLASS_OTHER)
    return 0;
  CharacterReading reading = read_utf8_character(pass, i);
  return reading.printable ? 0 : reading.length;
}

// Writes the run at i of characters that are written as octal escapes, byte
// by byte, in one go, as their rule would one by one; false when the
// character at i is none of them. octal_length(i) gives the length of such
// a character at i, or 0. Outside the shell the run also takes the plain
// bytes among them, as binary data mixes the two.
template <typename OctalLength> bool write_octal_run(QuotePass &pass, OctalLength octal_length) {
  size_t i = pass.run.i;
  size_t length = octal_length(i);
  if (length == 0)
    return false;
  if (pass.setup.shell_mode)
    open_dollar_segment(pass);
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  const bool *plain = pass.setup.shell_mode ? nullptr : pass.accel.plain->of;
  size_t room = store_room(pass.run);
  char *out = room != 0 ? pass.buffer + pass.run.result_len : nullptr;
  // Locals, as the stores through out could otherwise alias the pass.
  const size_t limit = run_limit(pass);
  size_t produced = 0;
  for (;;) {
    for (size_t end = i + length; i < end; ++i) {
      store_fitting(out, room, produced, octal_escapes.of[arg[i]], 4);
      produced += 4;
    }
    // The plain bytes are ASCII: a byte above 7F may start a character in a
    // multibyte locale, so no kind of pass outside the shell has it plain.
    while (i < limit && plain && plain[arg[i]]) {
      if (produced < room)
        out[produced] = static_cast<char>(arg[i]);
      ++produced;
      ++i;
    }
    if (i >= limit || (length = octal_length(i)) == 0)
      break;
  }
  pass.run.result_len = add_saturated(pass.run.result_len, produced);
  pass.run.i = i;
  note_not_double_quote_safe(pass);
  return true;
}

// The octal runs of a single-byte locale.
void write_single_byte_octal_run(QuotePass &pass) {
  const unsigned short *ctype_table = pass.run.ctype_table;
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  write_octal_run(pass, [ctype_table, arg](size_t i) -> size_t {
    return takes_octal_escape(ctype_table, arg[i]) ? 1 : 0;
  });
}

// The octal runs of a UTF-8 locale.
bool write_utf8_octal_run(QuotePass &pass) {
  if (!ready_for_utf8_runs(pass))
    return false;
  return write_octal_run(pass, [&pass](size_t i) { return unprintable_utf8_length(pass, i); });
}

// In a pass of octal runs with its quotes written, a byte's output depends on
// nothing but the byte and, in the shell, on whether a $'...' segment is
// open before it, except for the rules below that look at its neighbours. A
// long pass of binary data looks its bytes up in a table of those outputs,
// which the rules themselves fill. In a UTF-8 locale a character that is
// not printable is written as its bytes' escapes, which the table holds too;
// a printable one is left to the runs that copy it.

// Building the table costs about what rendering this many bytes of random
// data one rule at a time does.
constexpr size_t fixed_outputs_min_bytes = 1024;

// Until a shell pass has met a character that is not double-quote safe, a
// byte's fate depends on what came before it: the pass may count ahead.
bool fixed_outputs_pay(const QuotePass &pass) {
  if (pass.accel.fixed_outputs != FixedOutputsState::not_made ||
      (pass.setup.shell_mode && pass.run.all_double_quote_safe))
    return false;
  // Of an unmeasured argument, the bytes seen so far stand for those to come.
  size_t bytes = pass.arg_size == SIZE_MAX ? pass.run.i : pass.arg_size - pass.run.i;
  return bytes >= fixed_outputs_min_bytes;
}

// The states of a $'...' segment that a pass can be in.
int segment_states(const QuotePass &pass) { return pass.setup.shell_mode ? 2 : 1; }

// True when a probe's rule has changed nothing of the run that the scan
// keeps but its place, its output and the segment's state. Outside the
// shell, neither double-quote safety nor single quotes are asked about.
bool keeps_the_run_state(const PassSetup &setup, const RunState &before, const RunState &after) {
  return after.counting == before.counting && after.store_limit == before.store_limit &&
         (!setup.shell_mode || (after.saw_single_quote == before.saw_single_quote &&
                                after.all_double_quote_safe == before.all_double_quote_safe));
}

// What a probe's rule did: written, when it did no more than write its
// output and move the segment's state; and what the rule read.
struct ProbeOutput {
  bool written;
  size_t length;
  bool segment_open_after;
  unsigned char reads;
};

// Renders the character at probe_arg[index], the argument's last, on a copy
// of the pass, in a state of the segment, into out.
ProbeOutput render_probe(const QuotePass &pass, const char *probe_arg, size_t probe_size,
                         size_t index, bool in_dollar_segment, const CharacterReading *reading,
                         char *out, size_t out_size) {
  QuotePass probe;
  probe.setup = pass.setup;
  probe.run = pass.run;
  probe.assumed_reading = reading;
  probe.arg = probe_arg;
  probe.arg_size = probe_size;
  probe.buffer = out;
  probe.run.store_limit = out_size;
  probe.run.result_len = 0;
  probe.run.i = index;
  probe.run.in_dollar_segment = in_dollar_segment;
  RunState before = probe.run;
  Effect effect = character_effect(probe, static_cast<unsigned char>(probe_arg[index]));
  bool written = apply_effect(probe, effect) && probe.run.i == probe_size &&
                 probe.run.result_len <= out_size &&
                 keeps_the_run_state(pass.setup, before, probe.run);
  return {written, probe.run.result_len, probe.run.in_dollar_segment, effect.reads};
}

// True when the byte's effect in this pass may depend on where it stands: on
// the bytes after it, which the table cannot know; or on its place, when it
// writes something else at the start or as the whole argument than after
// another byte (entry, of length, is what it writes there).
bool output_depends_on_neighbours(const QuotePass &pass, unsigned char byte,
                                  const ProbeOutput &entry, const char *text, bool in_segment) {
  if (entry.reads & READS_NEXT)
    return true;
  if (!(entry.reads & (READS_POSITION | READS_WHOLE_ARGUMENT)))
    return false;
  const char alone[1] = {static_cast<char>(byte)};
  char out[fixed_text_size];
  ProbeOutput at_start = render_probe(pass, alone, 1, 0, in_segment, nullptr, out, sizeof out);
  return !at_start.written || at_start.length != entry.length ||
         at_start.segment_open_after != entry.segment_open_after ||
         memcmp(out, text, entry.length) != 0;
}

// The table's output for bytes, from the state the segment is in, appended
// to out; false when the table does not take them all.
bool append_fixed_outputs(const FixedOutputs &fixed, const unsigned char *bytes, size_t length,
                          unsigned state, char *out, size_t &produced, size_t out_size) {
  for (size_t k = 0; k < length; ++k) {
    size_t text_len = fixed.length[state][bytes[k]];
    if (!fixed.taken[bytes[k]] || produced + text_len > out_size)
      return false;
    memcpy(out + produced, fixed.text[state][bytes[k]], text_len);
    produced += text_len;
    state = fixed.segment_open_after[bytes[k]];
  }
  return true;
}

// In a UTF-8 locale: true when the rules write a character that is not
// printable, of two and of three bytes, as the table writes its bytes.
bool writes_unprintable_characters_bytewise(const QuotePass &pass) {
  const unsigned char *const characters[] = {
      reinterpret_cast<const unsigned char *>("x\xC2\x80"),
      reinterpret_cast<const unsigned char *>("x\xE0\xA0\x80")};
  for (const unsigned char *character : characters) {
    size_t length = strlen(reinterpret_cast<const char *>(character)) - 1;
    const CharacterReading reading = {length, false, true};
    for (int state = 0; state < segment_states(pass); ++state) {
      char by_rule[32], by_table[32];
      ProbeOutput output = render_probe(pass, reinterpret_cast<const char *>(character), length + 1,
                                        1, state != 0, &reading, by_rule, sizeof by_rule);
      size_t produced = 0;
      if (!output.written ||
          !append_fixed_outputs(pass.accel.fixed, character + 1, length,
                                static_cast<unsigned>(state), by_table, produced, sizeof by_table))
        return false;
      if (produced != output.length || memcmp(by_rule, by_table, produced) != 0)
        return false;
    }
  }
  return true;
}

// Renders every other byte value on a copy of the pass, as the second byte of
// a two-byte argument, in each state of the segment, into its table entry.
// False when the table may not be used after all.
bool make_fixed_outputs(QuotePass &pass) {
  FixedOutputs &fixed = pass.accel.fixed;
  memset(fixed.text, 0, sizeof fixed.text);
  memset(fixed.length, 0, sizeof fixed.length);
  char argument[2] = {'x', '\0'};
  // NUL ends an unmeasured argument: no run may go past it.
  fixed.taken[0] = false;
  for (unsigned byte = 1; byte < 256; ++byte) {
    bool taken = true;
    argument[1] = static_cast<char>(byte);
    for (int state = 0; taken && state < segment_states(pass); ++state) {
      char *text = fixed.text[state][byte];
      ProbeOutput output = render_probe(pass, argument, sizeof argument, 1, state != 0, nullptr,
                                        text, fixed_text_size);
      taken = output.written && output.length != 0 &&
              (state == 0 || output.segment_open_after == fixed.segment_open_after[byte]) &&
              !output_depends_on_neighbours(pass, static_cast<unsigned char>(byte), output, text,
                                            state != 0);
      fixed.length[state][byte] = static_cast<unsigned char>(taken ? output.length : 0);
      fixed.segment_open_after[byte] = output.segment_open_after;
    }
    fixed.taken[byte] = taken;
  }
  fixed.widest = 0;
  for (int state = 0; state < segment_states(pass); ++state)
    for (unsigned byte = 0; byte < 256; ++byte)
      if (fixed.taken[byte] && fixed.length[state][byte] > fixed.widest)
        fixed.widest = fixed.length[state][byte];
  bool usable = pass.run.single_byte_locale || writes_unprintable_characters_bytewise(pass);
  fixed.in_steps = usable && !pass.run.single_byte_locale && utf8_vector_steps_available();
  if (fixed.in_steps)
    fixed.taken_by_nibbles = byte_nibble_set_of(fixed.taken);
  pass.accel.fixed_outputs = usable ? FixedOutputsState::made : FixedOutputsState::refused;
  return usable;
}

// A character that may be longer than one byte, as a table run in a UTF-8
// locale takes it: its length, and whether it is printable (copied, not
// written from the table); a length of 0 for one that the run leaves to the
// rules.
struct TableRunCharacter {
  size_t length;
  bool printable;
};

// Only a byte from C0 up followed by a continuation byte can start a
// character of more than one byte; any other byte that the table takes is a
// character alone, or all that the decoder takes of one.
[[gnu::noinline]] TableRunCharacter utf8_character_in_table_run(const QuotePass &pass, size_t i,
                                                                size_t limit) {
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  CharacterReading reading = read_utf8_character(pass, i);
  size_t length = reading.length;
  if (reading.printable || length == 1)
    return {length, reading.printable};
  if (length > limit - i)
    return {0, false};
  for (size_t k = 1; k < length; ++k)
    if (!pass.accel.fixed.taken[arg[i + k]])
      return {0, false};
  return {length, false};
}

// The end of a run that the table writes, and whether a printable character
// follows it there.
struct TableRunEnd {
  size_t end;
  bool at_printable;
  // Outside the shell, printable characters within the run, which it copies
  // (as its kind of pass does) rather than end at each.
  unsigned copied_count;
  size_t copied_at[32];
  unsigned char copied_length[32];
};

// True when a table run outside the shell (no $'...' segment to close) may
// copy the printable character of length bytes at i, as copy_utf8_run would.
bool table_run_copies(const QuotePass &pass, size_t i, size_t length) {
  const unsigned char *at = reinterpret_cast<const unsigned char *>(pass.arg) + i;
  const unsigned char *last = reinterpret_cast<const unsigned char *>(pass.arg) + pass.arg_size;
  return !pass.setup.shell_mode && derived.copies_printable_utf8[pass.accel.kind] &&
         utf8_copied_length(at, last, pass.accel.plain->of, *pass.run.printable,
                            utf8_run_stop(pass.setup)) == length;
}

// In a UTF-8 locale, the end of the run from i on, below limit, of bytes that
// the table takes, and of characters that it writes whole. The common case,
// a byte that starts no character of two bytes or more, is a short loop of
// its own with every value in a register: out of line, for 32-bit x86 has few.
[[gnu::noinline]] void utf8_table_run_end(const QuotePass &pass, size_t i, size_t limit,
                                          TableRunEnd &run_end) {
  const unsigned char *const arg = reinterpret_cast<const unsigned char *>(pass.arg);
  const bool *const taken = pass.accel.fixed.taken;
  // The byte after each one is read before last.
  const unsigned char *const last = arg + (limit < pass.arg_size ? limit : pass.arg_size - 1);
  const unsigned char *at = arg + i;
  // The steps read thirty-two bytes ahead: only within an argument whose
  // length is known (an unmeasured one may end at any NUL, which the table
  // does not take).
  const ByteNibbleSet *taken_in_steps = pass.accel.fixed.in_steps && pass.arg_size != SIZE_MAX
                                            ? &pass.accel.fixed.taken_by_nibbles
                                            : nullptr;
  for (;;) {
    // A character taken whole may have ended past last; the steps see to it.
    if (taken_in_steps != nullptr)
      at = lone_bytes_end(at, last, *taken_in_steps);
    at = lone_bytes_end_by_byte(at, last, taken);
    if (at >= last || !taken[*at])
      break;
    size_t i = static_cast<size_t>(at - arg);
    TableRunCharacter character = utf8_character_in_table_run(pass, i, limit);
    if (character.printable && run_end.copied_count < sizeof run_end.copied_length &&
        character.length <= limit - i && table_run_copies(pass, i, character.length)) {
      run_end.copied_at[run_end.copied_count] = i;
      run_end.copied_length[run_end.copied_count++] = static_cast<unsigned char>(character.length);
    } else if (character.printable || character.length == 0) {
      run_end.end = i;
      run_end.at_printable = character.printable;
      return;
    }
    at += character.length;
  }
  // A last byte of the argument is a character alone.
  if (at == last && static_cast<size_t>(at - arg) < limit && taken[*at])
    ++at;
  run_end.end = static_cast<size_t>(at - arg);
}

// The end of the run at i that the table writes: i when there is none.
void find_table_run_end(const QuotePass &pass, TableRunEnd &run_end) {
  size_t limit = run_limit(pass);
  run_end.at_printable = false;
  run_end.copied_count = 0;
  if (!pass.run.single_byte_locale)
    return utf8_table_run_end(pass, pass.run.i, limit, run_end);
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  run_end.end = run_end_in(pass.accel.fixed.taken, arg, pass.run.i + 1, limit);
}

// Stores the entries of the bytes from `from` to stop at to, each whole, width
// bytes of it, and returns the end of their outputs. What lies past a byte's
// output is overwritten by the outputs that follow. Outside the shell the
// segment's state stays closed, and the outputs are at most four bytes long.
template <size_t width, bool segments>
char *store_fixed_entries(const FixedOutputs &fixed, const unsigned char *from,
                          const unsigned char *stop, char *to, unsigned &state) {
  if (!segments) {
    for (; from < stop; ++from) {
      memcpy(to, fixed.text[0][*from], width);
      to += fixed.length[0][*from];
    }
    return to;
  }
  for (; from < stop; ++from) {
    memcpy(to, fixed.text[state][*from], width);
    to += fixed.length[state][*from];
    state = fixed.segment_open_after[*from];
  }
  return to;
}

// Where a table run's output goes, and how its entries are stored.
struct TableOutput {
  char *out;
  size_t room;
  size_t produced;
  unsigned state; // of the $'...' segment
  bool short_entries;
  size_t width; // of a whole store
};

// True when a whole store fits in the room left.
bool whole_store_fits(const TableOutput &output, size_t width) {
  return output.produced <= output.room && output.room - output.produced >= width;
}

// Stores the entries of the bytes from i to stop whole, while there is room:
// each stretch ends where its bytes could need more than the room left.
size_t store_entries_whole(const FixedOutputs &fixed, const unsigned char *arg, size_t i,
                           size_t stop, TableOutput &output) {
  while (i < stop && whole_store_fits(output, output.width)) {
    size_t stretch = (output.room - output.produced) / output.width;
    const unsigned char *from = arg + i;
    const unsigned char *to_stop = arg + (stop - i <= stretch ? stop : i + stretch);
    char *to = output.out + output.produced;
    to = output.short_entries
             ? store_fixed_entries<4, false>(fixed, from, to_stop, to, output.state)
             : store_fixed_entries<fixed_text_size, true>(fixed, from, to_stop, to, output.state);
    output.produced = static_cast<size_t>(to - output.out);
    i = static_cast<size_t>(to_stop - arg);
  }
  return i;
}

// Stores length bytes of text exactly at out + produced, as far as room
// goes, and returns the new produced. Byte by byte: a copy of a length not
// known in advance would be a call or a string instruction, each slower than
// these few bytes. The output's fields come as values: a store through a char
// pointer could otherwise be taken to change them, and they would be read
// from memory again after every byte.
size_t store_exactly_at(char *out, size_t room, size_t produced, const char *text, size_t length) {
  for (; length > 0; --length, ++produced, ++text)
    if (produced < room)
      out[produced] = *text;
  return produced;
}

void store_exactly(const char *text, size_t length, TableOutput &output) {
  output.produced = store_exactly_at(output.out, output.room, output.produced, text, length);
}

void store_entries_exactly(const FixedOutputs &fixed, const unsigned char *arg, size_t i,
                           size_t end, TableOutput &output) {
  char *const out = output.out;
  const size_t room = output.room;
  size_t produced = output.produced;
  unsigned state = output.state;
  for (; i < end; ++i) {
    produced = store_exactly_at(out, room, produced, fixed.text[state][arg[i]],
                                fixed.length[state][arg[i]]);
    state = fixed.segment_open_after[arg[i]];
  }
  output.produced = produced;
  output.state = state;
}

// Writes the run from i to the run's end from the table, and copies the
// printable characters within it. While there is room, each byte's entry,
// and each character with the bytes after it, is stored whole; what lies past
// its output is overwritten by the outputs that follow. So what lies within
// the run's last bytes, whose successors are not known to be stored, is
// stored exactly.
void write_from_table(QuotePass &pass, const TableRunEnd &run_end) {
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  const FixedOutputs &fixed = pass.accel.fixed;
  TableOutput output;
  output.room = store_room(pass.run);
  output.out = output.room != 0 ? pass.buffer + pass.run.result_len : nullptr;
  output.produced = 0;
  output.state = pass.run.in_dollar_segment;
  output.short_entries = !pass.setup.shell_mode && fixed.widest <= 4;
  output.width = output.short_entries ? 4 : fixed_text_size;
  size_t i = pass.run.i;
  const size_t end = run_end.end;
  const size_t whole_end = end - i > output.width - 1 ? end - (output.width - 1) : i;
  for (unsigned next = 0;; ++next) {
    size_t table_end = next < run_end.copied_count ? run_end.copied_at[next] : end;
    i = store_entries_whole(fixed, arg, i, table_end < whole_end ? table_end : whole_end, output);
    store_entries_exactly(fixed, arg, i, table_end, output);
    if (next == run_end.copied_count)
      break;
    // The character, unchanged: outside the shell, where no segment is open.
    size_t length = run_end.copied_length[next];
    const char *character = pass.arg + table_end;
    if (table_end + 4 <= whole_end && whole_store_fits(output, 4)) {
      memcpy(output.out + output.produced, character, 4);
      output.produced += length;
    } else {
      store_exactly(character, length, output);
    }
    i = table_end + length;
  }
  pass.run.result_len = add_saturated(pass.run.result_len, output.produced);
  pass.run.in_dollar_segment = output.state != 0;
  pass.run.i = end;
}

// Writes the run at i from the table; false when there is none. In a UTF-8
// locale the run goes on past the printable text among the bytes, in a kind
// of pass that copies it, rather than end at each character.
bool write_fixed_run(QuotePass &pass) {
  bool written = false;
  for (;;) {
    TableRunEnd run_end;
    find_table_run_end(pass, run_end);
    if (run_end.end != pass.run.i) {
      write_from_table(pass, run_end);
      written = true;
    }
    if (!run_end.at_printable || !derived.copies_printable_utf8[pass.accel.kind] ||
        !copy_utf8_run(pass))
      return written;
    written = true;
  }
}

// The runs of a multibyte locale that is UTF-8: printable text copied, and
// with escapes and quotes written, characters that are not printable
// escaped, from the table in a long pass. Out of line, so that the scan of
// other locales stays as small.
[[gnu::noinline]] bool take_utf8_run(QuotePass &pass, unsigned char c) {
  if (c >= 0x80 && derived.copies_printable_utf8[pass.accel.kind] && copy_utf8_run(pass))
    return true;
  if (!pass.setup.use_escapes || pass.setup.omit_outer || byte_classes.of[c] != CLASS_OTHER)
    return false;
  if (fixed_outputs_pay(pass) && ready_for_utf8_runs(pass) && make_fixed_outputs(pass))
    return true;
  // A character that the table leaves to the rules is theirs alone, so that
  // the table's runs go on after it.
  if (pass.accel.fixed_outputs == FixedOutputsState::made)
    return false;
  return write_utf8_octal_run(pass);
}

// The accelerated steps of the scan for the byte c at i: false when none of
// them applies and the rules take the character.
bool take_accelerated_run(QuotePass &pass, unsigned char c) {
  Accelerators &accel = pass.accel;
  if (accel.plain->of[c]) {
    copy_plain_run(pass);
    return true;
  }
  if (by_rules_alone(pass))
    return false;
  if (accel.fixed_outputs == FixedOutputsState::made && accel.fixed.taken[c] &&
      write_fixed_run(pass))
    return true;
  // Octal runs: in a single-byte locale, with escapes, quotes written.
  if (pass.run.single_byte_locale && pass.setup.use_escapes && !pass.setup.omit_outer &&
      takes_octal_escape(pass.run.ctype_table, c)) {
    if (!(fixed_outputs_pay(pass) && make_fixed_outputs(pass)))
      write_single_byte_octal_run(pass);
    return true;
  }
  if (c == '\'' && derived.single_quote_known[accel.kind])
    return apply_effect(pass, derived.single_quote_effect[accel.kind]);
  // The UTF-8 runs, in a multibyte locale not known to be read otherwise.
  return !pass.run.single_byte_locale && (!pass.run.reader_ready || pass.run.utf8) &&
         take_utf8_run(pass, c);
}

} // namespace

size_t render_quoted(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                     QuoteStyle style, int flags, const uint32_t *extra_quoted,
                     const char *open_quote, const char *close_quote) {
  QuotePass pass;
  pass.buffer = buffer;
  pass.arg = arg;
  pass.arg_size = arg_size;
  pass.setup.flags = flags;
  pass.setup.extra_quoted = extra_quoted;
  pass.assumed_reading = nullptr;
  for (;;) {
    set_up_pass(pass, buffer_size, style, open_quote, close_quote);
    switch (run_pass(pass)) {
    case PassEnd::finished:
      return pass.run.result_len;
    case PassEnd::start_over:
      // The quotes now protect what extra_quoted asked for.
      style = style_after_start_over(pass.setup);
      pass.setup.flags &= ~QUOTE_ELIDE_OUTER;
      pass.setup.extra_quoted = nullptr;
      break;
    case PassEnd::c_form:
      // Every character reads the same between double quotes. In the shell
      // a backslash before a byte of extra_quoted would stay in the text,
      // so the set plays no part here either.
      style = STYLE_C;
      buffer_size = pass.run.saved_limit;
      pass.setup.extra_quoted = nullptr;
      break;
    }
  }
}

size_t render_quoted_by_rules(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                              QuoteStyle style, int flags, const uint32_t *extra_quoted,
                              const char *open_quote, const char *close_quote) {
  return render_quoted(buffer, buffer_size, arg, arg_size, style, flags | QUOTE_BY_RULES_ALONE,
                       extra_quoted, open_quote, close_quote);
}

// ---- Front ends and result slots -------------------------------------------

namespace {

struct QuoteSlot {
  size_t capacity;
  char *text;
};

char initial_slot_buffer[256];
QuoteSlot initial_quote_slot = {sizeof initial_slot_buffer, initial_slot_buffer};
QuoteSlot *quote_slots = &initial_quote_slot;
int quote_slot_count = 1;

void grow_slot_vector(int slot) {
  int old = quote_slot_count;
  ptrdiff_t count = old;
  ptrdiff_t min_increment = static_cast<ptrdiff_t>(slot) - old + 1;
  QuoteSlot *grown;
  if (quote_slots == &initial_quote_slot) {
    grown = static_cast<QuoteSlot *>(
        grow_array_bounded(nullptr, &count, min_increment, INT_MAX, sizeof(QuoteSlot)));
    grown[0] = initial_quote_slot;
  } else {
    grown = static_cast<QuoteSlot *>(
        grow_array_bounded(quote_slots, &count, min_increment, INT_MAX, sizeof(QuoteSlot)));
  }
  for (ptrdiff_t k = old; k < count; ++k)
    grown[k] = QuoteSlot{0, nullptr};
  quote_slots = grown;
  quote_slot_count = static_cast<int>(count);
}

// A result of SIZE_MAX bytes or more (the engine then returns SIZE_MAX) has
// no room in memory, NUL included: memory is exhausted before any allocation.
void refuse_unstorable_result(size_t needed) {
  if (needed == SIZE_MAX)
    die_out_of_memory();
}

// Quotes into the slot's buffer, growing the buffer when the result does not
// fit. A slot result never holds a NUL before its end.
char *quote_into_slot(int slot, const char *arg, size_t arg_size, const QuotingOptions *options) {
  int saved_errno = errno;
  if (slot < 0 || slot == INT_MAX)
    abort();
  if (slot >= quote_slot_count)
    grow_slot_vector(slot);
  QuoteSlot &target = quote_slots[slot];
  int flags = options->flags | QUOTE_ELIDE_NUL;
  size_t needed = render_quoted(target.text, target.capacity, arg, arg_size, options->style, flags,
                                options->extra_quoted, options->open_quote, options->close_quote);
  if (needed >= target.capacity) {
    refuse_unstorable_result(needed);
    target.capacity = needed + 1;
    if (target.text != initial_slot_buffer)
      free(target.text);
    target.text = static_cast<char *>(alloc_or_die(target.capacity));
    render_quoted(target.text, target.capacity, arg, arg_size, options->style, flags,
                  options->extra_quoted, options->open_quote, options->close_quote);
  }
  errno = saved_errno;
  return target.text;
}

QuotingOptions styled_options(QuoteStyle style) {
  if (style == STYLE_CUSTOM)
    abort();
  QuotingOptions options{};
  options.style = style;
  return options;
}

} // namespace

size_t quote_into_buffer(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                         const QuotingOptions *options) {
  const QuotingOptions *record = or_common(options);
  int saved_errno = errno;
  size_t length = render_quoted(buffer, buffer_size, arg, arg_size, record->style, record->flags,
                                record->extra_quoted, record->open_quote, record->close_quote);
  errno = saved_errno;
  return length;
}

char *quote_allocated_with_length(const char *arg, size_t arg_size, size_t *length_out,
                                  const QuotingOptions *options) {
  const QuotingOptions *record = or_common(options);
  int saved_errno = errno;
  int flags = record->flags | (length_out ? 0 : QUOTE_ELIDE_NUL);
  size_t needed = render_quoted(nullptr, 0, arg, arg_size, record->style, flags,
                                record->extra_quoted, record->open_quote, record->close_quote);
  refuse_unstorable_result(needed);
  char *block = static_cast<char *>(alloc_or_die(needed + 1));
  render_quoted(block, needed + 1, arg, arg_size, record->style, flags, record->extra_quoted,
                record->open_quote, record->close_quote);
  errno = saved_errno;
  if (length_out)
    *length_out = needed;
  return block;
}

char *quote_allocated(const char *arg, size_t arg_size, const QuotingOptions *options) {
  return quote_allocated_with_length(arg, arg_size, nullptr, options);
}

char *quote_default_slot(int slot, const char *arg) {
  return quote_into_slot(slot, arg, SIZE_MAX, &common_quoting_options);
}

char *quote_default_slot_len(int slot, const char *arg, size_t arg_size) {
  return quote_into_slot(slot, arg, arg_size, &common_quoting_options);
}

char *quote_default(const char *arg) {
  return quote_into_slot(0, arg, SIZE_MAX, &common_quoting_options);
}

char *quote_default_len(const char *arg, size_t arg_size) {
  return quote_into_slot(0, arg, arg_size, &common_quoting_options);
}

char *quote_styled_slot(int slot, QuoteStyle style, const char *arg) {
  QuotingOptions options = styled_options(style);
  return quote_into_slot(slot, arg, SIZE_MAX, &options);
}

char *quote_styled_slot_len(int slot, QuoteStyle style, const char *arg, size_t arg_size) {
  QuotingOptions options = styled_options(style);
  return quote_into_slot(slot, arg, arg_size, &options);
}

char *quote_styled(QuoteStyle style, const char *arg) {
  QuotingOptions options = styled_options(style);
  return quote_into_slot(0, arg, SIZE_MAX, &options);
}

char *quote_styled_len(QuoteStyle style, const char *arg, size_t arg_size) {
  QuotingOptions options = styled_options(style);
  return quote_into_slot(0, arg, arg_size, &options);
}

char *quote_extra_byte_len(const char *arg, size_t arg_size, char byte) {
  QuotingOptions options = common_quoting_options;
  set_extra_quoted_bit(options.extra_quoted, byte);
  return quote_into_slot(0, arg, arg_size, &options);
}

char *quote_extra_byte(const char *arg, char byte) {
  return quote_extra_byte_len(arg, SIZE_MAX, byte);
}

char *quote_colon(const char *arg) { return quote_extra_byte_len(arg, SIZE_MAX, ':'); }

char *quote_colon_len(const char *arg, size_t arg_size) {
  return quote_extra_byte_len(arg, arg_size, ':');
}

char *quote_styled_colon_slot(int slot, QuoteStyle style, const char *arg) {
  QuotingOptions options = styled_options(style);
  set_extra_quoted_bit(options.extra_quoted, ':');
  return quote_into_slot(slot, arg, SIZE_MAX, &options);
}

char *quote_custom_slot_len(int slot, const char *open_quote, const char *close_quote,
                            const char *arg, size_t arg_size) {
  QuotingOptions options = common_quoting_options;
  select_custom_quotes(&options, open_quote, close_quote);
  return quote_into_slot(slot, arg, arg_size, &options);
}

char *quote_custom_slot(int slot, const char *open_quote, const char *close_quote,
                        const char *arg) {
  return quote_custom_slot_len(slot, open_quote, close_quote, arg, SIZE_MAX);
}

char *quote_custom(const char *open_quote, const char *close_quote, const char *arg) {
  return quote_custom_slot_len(0, open_quote, close_quote, arg, SIZE_MAX);
}

char *quote_custom_len(const char *open_quote, const char *close_quote, const char *arg,
                       size_t arg_size) {
  return quote_custom_slot_len(0, open_quote, close_quote, arg, arg_size);
}

char *quote_message_slot_len(int slot, const char *arg, size_t arg_size) {
  return quote_into_slot(slot, arg, arg_size, &message_quoting_options);
}

char *quote_message_len(const char *arg, size_t arg_size) {
  return quote_into_slot(0, arg, arg_size, &message_quoting_options);
}

char *quote_message_slot(int slot, const char *arg) {
  return quote_into_slot(slot, arg, SIZE_MAX, &message_quoting_options);
}

char *quote_message(const char *arg) {
  return quote_into_slot(0, arg, SIZE_MAX, &message_quoting_options);
}

void free_quote_slots() {
  for (int slot = 1; slot < quote_slot_count; ++slot)
    free(quote_slots[slot].text);
  if (quote_slots[0].text != initial_slot_buffer) {
    free(quote_slots[0].text);
    initial_quote_slot = QuoteSlot{sizeof initial_slot_buffer, initial_slot_buffer};
  }
  if (quote_slots != &initial_quote_slot) {
    free(quote_slots);
    quote_slots = &initial_quote_slot;
  }
  quote_slot_count = 1;
}

int quote_slot_store_count() { return quote_slot_count; }

size_t quote_slot_store_capacity(int slot) { return quote_slots[slot].capacity; }

bool quote_slot_store_uses_initial_buffer() { return quote_slots[0].text == initial_slot_buffer; }
