// The quoting engine's class rules: the class of every byte, and one rule per
// class that reads the set-up, the character and the locale's reading of it
// and returns its effect as a value. The rules change nothing; the driver
// applies their effects, and the fast paths derive their tables by asking
// the rules. Constant expressions throughout, so that the compiler can.
// Nothing outside the quoting module and its tests includes this header.
#ifndef STAVEL_QUOTING_RULES_H
#define STAVEL_QUOTING_RULES_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "quoting/derived.h"
#include "quoting/styles.h"

namespace quoting_engine {

// The length of a text, in the compiler's checks that set marks up.
constexpr size_t text_length(const char *text) {
  size_t length = 0;
  while (text[length] != '\0')
    ++length;
  return length;
}

// Every byte value belongs to exactly one class; each class has one rule. A
// rule tells bytes apart by their classes alone, never by their values
// (beyond storing them), so that one byte of each class stands for all the
// bytes of the class wherever a derived table or a test enumerates the bytes
// around a character: bytes that some rule treats otherwise, the escape
// letters, the trigraph ends and the digits, are classes of their own.
enum ByteClass : unsigned char {
  CLASS_NUL,
  // The controls with a C escape letter, a class for each letter: first
  // those known to C only,
  CLASS_ALERT,
  CLASS_BACKSPACE,
  CLASS_VERTICAL_TAB,
  CLASS_FORM_FEED,
  // then those that also split shell words.
  CLASS_TAB,
  CLASS_NEWLINE,
  CLASS_CARRIAGE_RETURN,
  CLASS_BACKSLASH,
  CLASS_QUESTION_MARK, // may start a C trigraph
  CLASS_SINGLE_QUOTE,  // also ends one
  CLASS_BLANK,
  CLASS_WORD_START, // # and ~: special to the shell only at a word's start
  CLASS_BRACE,      // { and }: special to the shell only as a whole word
  CLASS_SHELL_SPECIAL,
  CLASS_SPECIAL_TRIGRAPH_END, // ! ( ) < = >: shell specials that end a trigraph
  CLASS_PLAIN,                // never quoted, never escaped
  CLASS_PLAIN_TRIGRAPH_END,   // - and /: plain bytes that end a trigraph
  CLASS_DIGIT,                // plain, but not after a NUL's escape
  CLASS_OTHER,                // other controls, '@', DEL and every byte above 7F
};

inline constexpr int class_count = CLASS_OTHER + 1;

static constexpr bool is_plain(ByteClass byte_class) {
  return byte_class == CLASS_PLAIN || byte_class == CLASS_PLAIN_TRIGRAPH_END ||
         byte_class == CLASS_DIGIT;
}

// Of a class or end_of_argument.
static constexpr bool ends_trigraph(int byte_class) {
  return byte_class == CLASS_SINGLE_QUOTE || byte_class == CLASS_SPECIAL_TRIGRAPH_END ||
         byte_class == CLASS_PLAIN_TRIGRAPH_END;
}

struct ByteClassTable {
  ByteClass of[256];
};

static constexpr void assign_class(ByteClassTable &table, const char *bytes, ByteClass byte_class) {
  for (; *bytes; ++bytes)
    table.of[static_cast<unsigned char>(*bytes)] = byte_class;
}

static constexpr ByteClassTable make_byte_classes() {
  ByteClassTable table{};
  for (ByteClass &entry : table.of)
    entry = CLASS_OTHER;
  table.of[0] = CLASS_NUL;
  assign_class(table, "\a", CLASS_ALERT);
  assign_class(table, "\b", CLASS_BACKSPACE);
  assign_class(table, "\v", CLASS_VERTICAL_TAB);
  assign_class(table, "\f", CLASS_FORM_FEED);
  assign_class(table, "\t", CLASS_TAB);
  assign_class(table, "\n", CLASS_NEWLINE);
  assign_class(table, "\r", CLASS_CARRIAGE_RETURN);
  assign_class(table, "\\", CLASS_BACKSLASH);
  assign_class(table, "?", CLASS_QUESTION_MARK);
  assign_class(table, "'", CLASS_SINGLE_QUOTE);
  assign_class(table, " ", CLASS_BLANK);
  assign_class(table, "#~", CLASS_WORD_START);
  assign_class(table, "{}", CLASS_BRACE);
  assign_class(table, "\"$&*;[^`|", CLASS_SHELL_SPECIAL);
  assign_class(table, "!()<=>", CLASS_SPECIAL_TRIGRAPH_END);
  assign_class(table, "%+,.:ABCDEFGHIJKLMNOPQRSTUVWXYZ]_abcdefghijklmnopqrstuvwxyz", CLASS_PLAIN);
  assign_class(table, "-/", CLASS_PLAIN_TRIGRAPH_END);
  assign_class(table, "0123456789", CLASS_DIGIT);
  return table;
}

inline constexpr ByteClassTable byte_classes = make_byte_classes();

// The class rules, each named once. The dispatch below gives every class one
// of them; the checks at compile time go over the classes of each rule
// through it, so that a check that fails names its rule, and a class added
// to the table is checked under the rule that the dispatch gives it.
// QUOTING_CLASS_RULES(RULE, ...) expands to RULE(name, ...) for each.
#define QUOTING_CLASS_RULES(RULE, ...)                                                             \
  RULE(nul, __VA_ARGS__)                                                                           \
  RULE(c_control, __VA_ARGS__)                                                                     \
  RULE(word_break, __VA_ARGS__)                                                                    \
  RULE(backslash, __VA_ARGS__)                                                                     \
  RULE(question_mark, __VA_ARGS__)                                                                 \
  RULE(single_quote, __VA_ARGS__)                                                                  \
  RULE(blank, __VA_ARGS__)                                                                         \
  RULE(word_start, __VA_ARGS__)                                                                    \
  RULE(brace, __VA_ARGS__)                                                                         \
  RULE(shell_special, __VA_ARGS__)                                                                 \
  RULE(plain, __VA_ARGS__)                                                                         \
  RULE(other, __VA_ARGS__)

#define QUOTING_CLASS_RULE_ID(name, ...) name,
enum class ClassRule : unsigned char { QUOTING_CLASS_RULES(QUOTING_CLASS_RULE_ID, ) };
#undef QUOTING_CLASS_RULE_ID

template <ClassRule rule> struct RuleOf { static constexpr ClassRule id = rule; };

// The dispatch by class: visit(RuleOf<rule>{}) for the rule of the class.
[[gnu::always_inline]] static constexpr auto with_class_rule(ByteClass byte_class,
                                                             const auto &visit) {
  switch (byte_class) {
  case CLASS_NUL:
    return visit(RuleOf<ClassRule::nul>{});
  case CLASS_ALERT:
  case CLASS_BACKSPACE:
  case CLASS_VERTICAL_TAB:
  case CLASS_FORM_FEED:
    return visit(RuleOf<ClassRule::c_control>{});
  case CLASS_TAB:
  case CLASS_NEWLINE:
  case CLASS_CARRIAGE_RETURN:
    return visit(RuleOf<ClassRule::word_break>{});
  case CLASS_BACKSLASH:
    return visit(RuleOf<ClassRule::backslash>{});
  case CLASS_QUESTION_MARK:
    return visit(RuleOf<ClassRule::question_mark>{});
  case CLASS_SINGLE_QUOTE:
    return visit(RuleOf<ClassRule::single_quote>{});
  case CLASS_BLANK:
    return visit(RuleOf<ClassRule::blank>{});
  case CLASS_WORD_START:
    return visit(RuleOf<ClassRule::word_start>{});
  case CLASS_BRACE:
    return visit(RuleOf<ClassRule::brace>{});
  case CLASS_SHELL_SPECIAL:
  case CLASS_SPECIAL_TRIGRAPH_END:
    return visit(RuleOf<ClassRule::shell_special>{});
  case CLASS_PLAIN:
  case CLASS_PLAIN_TRIGRAPH_END:
  case CLASS_DIGIT:
    return visit(RuleOf<ClassRule::plain>{});
  case CLASS_OTHER:
    break;
  }
  return visit(RuleOf<ClassRule::other>{});
}

static constexpr ClassRule class_rule_of(ByteClass byte_class) {
  return with_class_rule(byte_class, [](auto rule) { return decltype(rule)::id; });
}

// True when holds.operator()<byte_class>() for every class that the dispatch
// gives the rule.
template <ClassRule rule, size_t... classes>
static constexpr bool holds_for_classes_in(const auto &holds, std::index_sequence<classes...>) {
  return ((class_rule_of(static_cast<ByteClass>(classes)) != rule ||
           holds.template operator()<static_cast<ByteClass>(classes)>()) &&
          ...);
}

template <ClassRule rule> static constexpr bool holds_for_classes_of(const auto &holds) {
  return holds_for_classes_in<rule>(holds, std::make_index_sequence<class_count>{});
}

// One static_assert for each rule that holds (a generic lambda over a class,
// named, as a macro's argument cannot hold its commas) for every class of
// the rule, its message the rule's name and what: every class is checked,
// and a check that fails names the rule.
#define QUOTING_ASSERT_CLASS_RULE(name, holds, what)                                               \
  static_assert(holds_for_classes_of<ClassRule::name>(holds), "rule_" #name ": " what);
#define QUOTING_ASSERT_EACH_CLASS_RULE(holds, what)                                                \
  QUOTING_CLASS_RULES(QUOTING_ASSERT_CLASS_RULE, holds, what)

// "\\000" to "\\377": the octal escape of every byte.
struct OctalEscapes {
  char of[256][4];
};

static constexpr OctalEscapes make_octal_escapes() {
  OctalEscapes escapes{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    escapes.of[byte][0] = '\\';
    escapes.of[byte][1] = static_cast<char>('0' + byte / 64);
    escapes.of[byte][2] = static_cast<char>('0' + byte / 8 % 8);
    escapes.of[byte][3] = static_cast<char>('0' + byte % 8);
  }
  return escapes;
}

inline constexpr OctalEscapes octal_escapes = make_octal_escapes();

// What a class rule read besides its byte and the set-up: bits of
// Effect::reads, so that a fast path can ask whether a byte's effect could
// change with its neighbours. No rule sets them: CharacterAt does, as the
// rule asks it about the argument.
enum Reads : unsigned char {
  READS_NEXT = 1,           // the classes of the bytes after it
  READS_POSITION = 2,       // whether it stands at the start
  READS_WHOLE_ARGUMENT = 4, // whether it is the whole argument
  READS_SEGMENT = 8,        // whether a $'...' segment is open
  // The values of bytes after it, which only an end quote that reaches past
  // the character compares: the probes then try every value there.
  READS_VALUES_AHEAD = 16,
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
  // Up to eight bytes, four in each word, the first in the lowest of the
  // first: scalars, so that an effect lives in registers once its rule is
  // inlined into the driver, of 32 bits, which 32-bit x86 shifts at once.
  uint32_t text_low;
  uint32_t text_high;
  unsigned char text_len;
  SegmentEffect segment;
  PassEffect pass;
  bool copied_as_octal;
  bool double_quote_safe;
  unsigned char reads;
  // How far past the character's first byte the rule looked: k of the last
  // byte it read there, or of the end of the argument that it met; 0 when
  // it looked at nothing after the character. The probes of the fast paths
  // enumerate the bytes that far.
  unsigned char reads_ahead;
};

constexpr bool operator==(const Effect &a, const Effect &b) {
  if (a.consumed != b.consumed || a.copied != b.copied || a.text_len != b.text_len ||
      a.segment != b.segment || a.pass != b.pass || a.copied_as_octal != b.copied_as_octal ||
      a.double_quote_safe != b.double_quote_safe || a.reads != b.reads ||
      a.reads_ahead != b.reads_ahead)
    return false;
  return a.text_low == b.text_low && a.text_high == b.text_high;
}

static constexpr char text_byte(const Effect &effect, unsigned k) {
  return static_cast<char>(k < 4 ? effect.text_low >> (8 * k) : effect.text_high >> (8 * (k - 4)));
}

// What CharacterAt::class_after gives past the end of the argument.
inline constexpr int end_of_argument = -1;

// How the locale reads the character at i.
struct CharacterReading {
  size_t length;
  bool printable;
  bool decoded; // a whole valid character (its trailing bytes count)
};

// What a rule may read of the argument: the character at i, the classes of
// the bytes after it, the argument's length as known so far, and whether the
// end quote starts here. A rule reads the argument only through it, and each
// question about the character's neighbours or its place marks the effect
// with what the answer depends on, so that what a rule reads is never
// declared by hand: a rule that starts to read the next byte is known to
// read it by every table derived from it. Of a byte after the character it
// gives the class alone, never the value, so that one byte of each class
// stands for all the bytes there; the one value it compares there, the end
// quote's, is marked as such (READS_VALUES_AHEAD).
class CharacterAt {
public:
  constexpr CharacterAt(const char *arg, size_t arg_size, size_t i, bool ends_quote)
      : arg_(arg), arg_size_(arg_size), i_(i), ends_quote_(ends_quote) {}

  // The class of the byte k places after the character's first, or
  // end_of_argument: what a rule may tell of the bytes after its own.
  [[gnu::always_inline]] constexpr int class_after(Effect &effect, size_t k) const {
    effect.reads |= READS_NEXT;
    looks_ahead(effect, k);
    const int byte = byte_after(k);
    return byte < 0 ? end_of_argument : byte_classes.of[byte];
  }

  [[gnu::always_inline]] constexpr bool at_start(Effect &effect) const {
    effect.reads |= READS_POSITION;
    return i_ == 0;
  }

  // It looks at whether a byte follows, so the probes enumerate that byte
  // too; READS_WHOLE_ARGUMENT tells the table runs that only its being the
  // end matters.
  [[gnu::always_inline]] constexpr bool is_whole_argument_of_one_byte(Effect &effect) const {
    effect.reads |= READS_WHOLE_ARGUMENT;
    looks_ahead(effect, 1);
    return arg_size_ == 1 || (arg_size_ == SIZE_MAX && arg_[1] == '\0');
  }

  constexpr bool ends_quote() const { return ends_quote_; }

  // The character's byte k, for k below the length that the locale reads.
  constexpr unsigned char character_byte(size_t k) const {
    return static_cast<unsigned char>(arg_[i_ + k]);
  }

  // True when the end quote starts at byte k of the character of `length`
  // bytes: at its first, as the driver asks before the rule (k 0, length 1),
  // or at one of its later bytes, as the rule of the "other" class asks.
  // Where the end quote would reach past the character, the bytes after it
  // are read, and the effect is marked so. An unmeasured argument ends at
  // its NUL, which no end quote holds.
  [[gnu::always_inline]] constexpr bool end_quote_starts_at(Effect &effect, const char *end_quote,
                                                            size_t end_quote_len, size_t k,
                                                            size_t length) const {
    size_t from = i_ + k;
    if (arg_[from] != end_quote[0] || end_quote_len == 0)
      return false;
    if (k + end_quote_len > length) {
      effect.reads |= READS_NEXT | READS_VALUES_AHEAD;
      looks_ahead(effect, k + end_quote_len - 1);
    }
    if (arg_size_ != SIZE_MAX && end_quote_len > arg_size_ - from)
      return false;
    for (size_t m = 1; m < end_quote_len; ++m)
      if (arg_[from + m] != end_quote[m])
        return false;
    return true;
  }

private:
  // The byte k places after the character's first, or -1 past the end of the
  // argument (at its NUL, where it is unmeasured).
  [[gnu::always_inline]] constexpr int byte_after(size_t k) const {
    if (arg_size_ != SIZE_MAX)
      return i_ + k < arg_size_ ? static_cast<unsigned char>(arg_[i_ + k]) : -1;
    for (size_t j = 1; j <= k; ++j)
      if (arg_[i_ + j] == '\0')
        return -1;
    return static_cast<unsigned char>(arg_[i_ + k]);
  }

  [[gnu::always_inline]] static constexpr void looks_ahead(Effect &effect, size_t k) {
    if (k > effect.reads_ahead)
      effect.reads_ahead = static_cast<unsigned char>(k < 255 ? k : 255);
  }

  const char *arg_;
  size_t arg_size_;
  size_t i_;
  bool ends_quote_;
};

// Everything that a class rule may see of the character at i, and nothing
// else: the set-up (the style's traits, the flags, the quotes and the extra
// set); the byte and its class; through CharacterAt, the argument around it
// (its place, the classes of the bytes after it or the end, whether the end
// quote starts here); whether a $'...' segment is open; and how the locale
// reads the character, given on demand by read(), as only the rule of the
// "other" class asks. A rule is a pure function of it. The answers that
// depend on where the character stands, and on the segment, are asked
// through questions that mark the effect, so that every table derived from
// the rules enumerates what a rule reads, and no rule declares it.
template <typename Read> class RuleContext {
public:
  [[gnu::always_inline]] constexpr RuleContext(const PassSetup &setup, const CharacterAt &at,
                                               unsigned char byte, bool in_dollar_segment,
                                               const Read &read)
      : setup(setup), at(at), byte(byte), byte_class(byte_classes.of[byte]),
        in_dollar_segment_(in_dollar_segment), read_(read) {}

  const PassSetup &setup;
  const CharacterAt at;
  const unsigned char byte;
  const ByteClass byte_class;

  [[gnu::always_inline]] constexpr bool in_dollar_segment(Effect &effect) const {
    effect.reads |= READS_SEGMENT;
    return in_dollar_segment_;
  }

  [[gnu::always_inline]] constexpr CharacterReading reading() const { return read_(); }

private:
  const bool in_dollar_segment_;
  const Read &read_;
};

// ---- Engine: the class rules -----------------------------------------------
//
// A rule reads its context alone and returns its effect; it changes nothing. So the
// fast paths can ask a rule what it would do with a byte in a kind of pass,
// and the driver is the one place that applies what it answers.

[[gnu::always_inline]] static constexpr Effect effect_of(size_t consumed, bool double_quote_safe) {
  Effect effect{};
  effect.consumed = consumed;
  effect.double_quote_safe = double_quote_safe;
  return effect;
}

[[gnu::always_inline]] static constexpr Effect start_over(Effect effect) {
  effect.pass = PassEffect::start_over;
  return effect;
}

[[gnu::always_inline]] static constexpr void append_text(Effect &effect, char byte) {
  uint32_t value = static_cast<unsigned char>(byte);
  unsigned k = effect.text_len++;
  if (k < 4)
    effect.text_low |= value << (8 * k);
  else
    effect.text_high |= value << (8 * (k - 4));
}

[[gnu::always_inline]] static constexpr void write(Effect &effect, const char *text,
                                                   size_t length) {
  for (size_t k = 0; k < length; ++k)
    append_text(effect, text[k]);
}

// A byte stored plain closes an open $'...' segment first, unless an escape
// has been begun for the character.
[[gnu::always_inline]] static constexpr void store(Effect &effect, char byte) {
  if (effect.segment == SegmentEffect::keep)
    effect.segment = SegmentEffect::close;
  append_text(effect, byte);
}

// False when the pass has to start over with its quotes.
[[nodiscard, gnu::always_inline]] static constexpr bool begin_escape(const PassSetup &setup,
                                                                     Effect &effect) {
  if (setup.omit_outer)
    return false;
  if (setup.shell_mode)
    effect.segment = SegmentEffect::open;
  write(effect, "\\", 1);
  return true;
}

static constexpr bool extra_quoted_holds(const PassSetup &setup, unsigned char byte) {
  return setup.extra_quoted && ((setup.extra_quoted[byte / 32] >> (byte % 32)) & 1);
}

// The final decision on c: escape it when it is the start of the end quote or
// a member of extra_quoted where the set counts; then store it.
[[gnu::always_inline]] static constexpr Effect decide(const auto &context, unsigned char c,
                                                      Effect effect) {
  const PassSetup &setup = context.setup;
  if (context.at.ends_quote() || (setup.extra_counts && extra_quoted_holds(setup, c))) {
    if (!begin_escape(setup, effect))
      return start_over(effect);
  }
  store(effect, static_cast<char>(c));
  return effect;
}

static constexpr char escape_letter(ByteClass control) {
  switch (control) {
  case CLASS_ALERT:
    return 'a';
  case CLASS_BACKSPACE:
    return 'b';
  case CLASS_TAB:
    return 't';
  case CLASS_NEWLINE:
    return 'n';
  case CLASS_VERTICAL_TAB:
    return 'v';
  case CLASS_FORM_FEED:
    return 'f';
  default:
    return 'r';
  }
}

static constexpr bool takes_no_rule_of_its_own(char byte) {
  ByteClass byte_class = byte_classes.of[static_cast<unsigned char>(byte)];
  return is_plain(byte_class) || byte_class == CLASS_OTHER;
}

static constexpr bool splits_trigraphs(const PassSetup &setup) {
  return setup.style == STYLE_C && (setup.flags & QUOTE_SPLIT_TRIGRAPHS);
}

// NUL, met only with an explicit length. With escapes it is "\0", or "\000"
// before a digit outside the shell, so that the digit is not read into it.
[[gnu::always_inline]] static constexpr Effect rule_nul(const auto &context) {
  const PassSetup &setup = context.setup;
  // Even dropped, it counts as a character that is not double-quote safe:
  // the STYLE_C form could not drop it, so it must not be chosen for it.
  Effect effect = effect_of(1, false);
  unsigned char c = '\0';
  if (setup.use_escapes) {
    if (!begin_escape(setup, effect))
      return start_over(effect);
    if (!setup.shell_mode && context.at.class_after(effect, 1) == CLASS_DIGIT)
      write(effect, "00", 2);
    c = '0';
  } else if (setup.flags & QUOTE_ELIDE_NUL) {
    return effect;
  }
  return decide(context, c, effect);
}

// Controls with a C escape letter that the shell does not need quoted.
[[gnu::always_inline]] static constexpr Effect rule_c_control(const auto &context) {
  Effect effect = effect_of(1, false);
  if (!context.setup.use_escapes)
    return decide(context, context.byte, effect);
  if (!begin_escape(context.setup, effect))
    return start_over(effect);
  store(effect, escape_letter(context.byte_class));
  return effect;
}

// Tab, newline and carriage return, which also split shell words.
[[gnu::always_inline]] static constexpr Effect rule_word_break(const auto &context) {
  if (context.setup.shell_mode && context.setup.omit_outer)
    return start_over(effect_of(1, false));
  return rule_c_control(context);
}

// Backslash. A backslash alone does not make the quotes of a maybe-quoted style
// needed: it is left bare until something else does.
[[gnu::always_inline]] static constexpr Effect rule_backslash(const auto &context) {
  const PassSetup &setup = context.setup;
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
  return decide(context, '\\', effect);
}

// Question mark. In STYLE_C with the flag, splits "??" followed by one of
// ! ' ( ) - / < = > so that the three bytes are no trigraph: the two
// question marks are written apart, and the byte after them, which then ends
// none, goes by the rule of its own class, as it would after any other byte.
// So the rule tells that byte by its class alone and never stores it.
[[gnu::always_inline]] static constexpr Effect rule_question_mark(const auto &context) {
  const PassSetup &setup = context.setup;
  const CharacterAt &at = context.at;
  Effect effect = effect_of(1, false);
  if (setup.shell_mode) {
    if (setup.omit_outer)
      return start_over(effect);
    return decide(context, '?', effect);
  }
  if (splits_trigraphs(setup) && at.class_after(effect, 1) == CLASS_QUESTION_MARK) {
    if (ends_trigraph(at.class_after(effect, 2))) {
      if (setup.omit_outer)
        return start_over(effect);
      write(effect, "?\"\"?", 4);
      effect.consumed = 2;
      return effect;
    }
  }
  return decide(context, '?', effect);
}

// Single quote. In the shell it closes the quoted text, follows as an escaped
// quote, and reopens it; from the first one the pass may count ahead.
[[gnu::always_inline]] static constexpr Effect rule_single_quote(const auto &context) {
  Effect effect = effect_of(1, true);
  if (!context.setup.shell_mode)
    return decide(context, '\'', effect);
  if (context.setup.omit_outer)
    return start_over(effect);
  effect.pass = PassEffect::may_count_ahead;
  effect.segment = SegmentEffect::leave;
  write(effect, "'\\''", 4);
  return effect;
}

// A byte that the shell takes for something else wherever it stands: the
// quotes are needed, which a shell pass that leaves them out starts over
// for. `asked` holds what the rule that hands a byte on to it has read.
[[gnu::always_inline]] static constexpr Effect
shell_word_breaker(const auto &context, bool double_quote_safe, const Effect &asked) {
  Effect effect = effect_of(1, double_quote_safe);
  effect.reads = asked.reads;
  effect.reads_ahead = asked.reads_ahead;
  if (context.setup.shell_mode && context.setup.omit_outer)
    return start_over(effect);
  return decide(context, context.byte, effect);
}

// Blank: double-quote safe, but it splits shell words.
[[gnu::always_inline]] static constexpr Effect rule_blank(const auto &context,
                                                          const Effect &asked = {}) {
  return shell_word_breaker(context, true, asked);
}

// Bytes that the shell always takes for something else.
[[gnu::always_inline]] static constexpr Effect rule_shell_special(const auto &context,
                                                                  const Effect &asked = {}) {
  return shell_word_breaker(context, false, asked);
}

// Number sign and tilde: special to the shell only at the start of a word.
[[gnu::always_inline]] static constexpr Effect rule_word_start(const auto &context) {
  Effect effect = effect_of(1, false);
  if (context.at.at_start(effect))
    return rule_blank(context, effect);
  return decide(context, context.byte, effect);
}

// Braces: a reserved word as a whole word, and elsewhere the brace expansion
// of bash, ksh and zsh ("{a,b}", "{1..3}"); so a shell style always quotes
// them. Between double quotes only a lone brace counts as safe.
[[gnu::always_inline]] static constexpr Effect rule_brace(const auto &context) {
  Effect asked{};
  if (context.at.is_whole_argument_of_one_byte(asked))
    return rule_blank(context, asked);
  return rule_shell_special(context, asked);
}

[[gnu::always_inline]] static constexpr Effect rule_plain(const auto &context) {
  return decide(context, context.byte, effect_of(1, true));
}

// A character of one byte of the "other" class: escaped octal when it is not
// printable and escapes are on.
[[gnu::always_inline]] static constexpr Effect rule_other_byte(const auto &context, bool printable,
                                                               Effect effect) {
  const PassSetup &setup = context.setup;
  if (!printable && setup.use_escapes) {
    // Each byte begins an escape of its own: "\\" and three octal digits.
    if (setup.omit_outer)
      return start_over(effect);
    if (setup.shell_mode)
      effect.segment = SegmentEffect::open;
    effect.copied = effect.consumed;
    effect.copied_as_octal = true;
    return effect;
  }
  if (effect.consumed > 1) {
    if (context.at.ends_quote())
      write(effect, "\\", 1);
    effect.segment = SegmentEffect::close;
    effect.copied = effect.consumed;
    return effect;
  }
  return decide(context, context.byte, effect);
}

// The rule of the byte's class, with the rule of the "other" class given.
[[gnu::always_inline]] static constexpr Effect apply_class_rule_or(const auto &context,
                                                                   const auto &other) {
  return with_class_rule(
      context.byte_class, [&](auto rule) __attribute__((always_inline)) {
        constexpr ClassRule id = decltype(rule)::id;
        if constexpr (id == ClassRule::nul)
          return rule_nul(context);
        else if constexpr (id == ClassRule::c_control)
          return rule_c_control(context);
        else if constexpr (id == ClassRule::word_break)
          return rule_word_break(context);
        else if constexpr (id == ClassRule::backslash)
          return rule_backslash(context);
        else if constexpr (id == ClassRule::question_mark)
          return rule_question_mark(context);
        else if constexpr (id == ClassRule::single_quote)
          return rule_single_quote(context);
        else if constexpr (id == ClassRule::blank)
          return rule_blank(context);
        else if constexpr (id == ClassRule::word_start)
          return rule_word_start(context);
        else if constexpr (id == ClassRule::brace)
          return rule_brace(context);
        else if constexpr (id == ClassRule::shell_special)
          return rule_shell_special(context);
        else if constexpr (id == ClassRule::plain)
          return rule_plain(context);
        else {
          static_assert(id == ClassRule::other,
                        "a class rule that the dispatch gives is not applied");
          return other();
        }
      });
}

// The rule of the byte's class on it as a character of one byte, printable
// or not.
[[gnu::always_inline]] static constexpr Effect apply_rule_to_byte(const auto &context,
                                                                  bool printable) {
  return apply_class_rule_or(
      context, [&] { return rule_other_byte(context, printable, effect_of(1, printable)); });
}

// ---- Probes: the bytes after a character, enumerated -----------------------
//
// The bytes after a character are a dimension of what its rule sees that a
// run, or a table of one byte's fate, cannot see: the derived tables
// enumerate them. A probe ends the argument right after the character; where
// the rule looked at that end, it is probed again with a byte of every class
// there (with every value where the rule compared one), and so on, as far as
// the rule looks. So a byte counts as plain,
// octal, kept or free of a rule of its own only when that holds before every
// byte and at the end, and a rule that starts to read what follows changes
// every table derived from it. Past this many bytes the probes give up, and
// the property is taken not to hold.
inline constexpr size_t probe_bytes_ahead_at_most = 3;
inline constexpr size_t probe_arg_at_most = 8;

// A byte of each class, the lowest of it, from the byte first up.
struct ClassBytes {
  unsigned char of[class_count];
  int count;
};

static constexpr ClassBytes bytes_of_every_class(unsigned first) {
  ClassBytes bytes{};
  for (unsigned byte = first; byte < 256; ++byte) {
    bool known = false;
    for (int k = 0; k < bytes.count; ++k)
      known = known || byte_classes.of[bytes.of[k]] == byte_classes.of[byte];
    if (!known)
      bytes.of[bytes.count++] = static_cast<unsigned char>(byte);
  }
  return bytes;
}

// The bytes that stand for their classes after a character: NUL among them,
// which a measured argument may hold anywhere.
inline constexpr ClassBytes class_representatives = bytes_of_every_class(0);

struct ProbeArgument {
  char bytes[probe_arg_at_most + probe_bytes_ahead_at_most];
  size_t end; // the bytes set
  bool in_dollar_segment;
};

// The argument that holds `length` bytes, the probed character last.
static constexpr ProbeArgument probe_argument(const char *bytes, size_t length) {
  ProbeArgument arg{};
  for (size_t k = 0; k < length && k < probe_arg_at_most; ++k)
    arg.bytes[k] = bytes[k];
  arg.end = length;
  return arg;
}

// True when holds(effect_at(arg)) for the character of `length` bytes at i,
// the last of arg, whatever follows it.
// The segment's state is enumerated as the bytes are: a probe is made with
// none open, and again with one open where the rule asked.
template <typename EffectAt, typename Holds>
static constexpr bool holds_whatever_follows(ProbeArgument &arg, size_t i, size_t length,
                                             const EffectAt &effect_at, const Holds &holds) {
  const Effect effect = effect_at(arg);
  if (!holds(effect))
    return false;
  if ((effect.reads & READS_SEGMENT) != 0 && !arg.in_dollar_segment) {
    arg.in_dollar_segment = true;
    const bool held = holds_whatever_follows(arg, i, length, effect_at, holds);
    arg.in_dollar_segment = false;
    if (!held)
      return false;
  }
  if (effect.reads_ahead == 0 || i + effect.reads_ahead < arg.end)
    return true;
  if (arg.end >= i + length + probe_bytes_ahead_at_most)
    return false;
  // A rule that asked only whether a byte follows, and read no class, sees
  // any byte there as it sees one; one that asked for classes, any byte of a
  // class as it sees the class's first.
  const bool by_value = (effect.reads & READS_VALUES_AHEAD) != 0;
  const unsigned bytes = by_value                           ? 256
                         : (effect.reads & READS_NEXT) != 0 ? class_representatives.count
                                                            : 1;
  const size_t end = arg.end++;
  bool held = true;
  for (unsigned k = 0; k < bytes && held; ++k) {
    arg.bytes[end] = static_cast<char>(by_value ? k : class_representatives.of[k]);
    held = holds_whatever_follows(arg, i, length, effect_at, holds);
  }
  arg.end = end;
  return held;
}

// ---- Bytes that a character hides ------------------------------------------
//
// A byte after the first of a multibyte character is the byte it equals to
// whatever reads the output a byte at a time: a shell, a C compiler, a
// reader of backslash escapes. So each such byte is judged by the rule of
// its class, as a character of one byte inside the argument (printable unless
// it is an ASCII control), in the pass's set-up less extra_quoted, which
// plays no part in a character of more bytes; and the end quote counts where
// it starts at that byte.

// What the rules of a character's later bytes say of it.
struct HiddenBytes {
  // One of them is not simply stored by its rule: the character must not
  // be copied as it is.
  bool with_rule;
  bool double_quote_safe; // each of them is
};

// True when an effect on a byte alone does something else than store it.
static constexpr bool has_rule_of_its_own(const Effect &effect, unsigned char byte) {
  return effect.pass != PassEffect::go_on || effect.consumed != 1 || effect.copied != 0 ||
         effect.text_len != 1 || text_byte(effect, 0) != static_cast<char>(byte) ||
         effect.segment == SegmentEffect::open;
}

static constexpr bool is_ascii_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// What a pass's rules read of its set-up when they judge a byte alone: the
// key of the table below. hidden_bytes_verified checks that it is all.
struct HiddenByteKey {
  bool shell_mode, use_escapes, omit_outer, splits_trigraphs, has_end_quote, elides_nul;
};

inline constexpr int hidden_byte_keys = 64;

static constexpr int index_of(const HiddenByteKey &key) {
  return key.shell_mode | key.use_escapes << 1 | key.omit_outer << 2 | key.splits_trigraphs << 3 |
         key.has_end_quote << 4 | key.elides_nul << 5;
}

static constexpr HiddenByteKey hidden_byte_key(const PassSetup &setup) {
  return {setup.shell_mode,        setup.use_escapes,        setup.omit_outer,
          splits_trigraphs(setup), setup.end_quote_len != 0, (setup.flags & QUOTE_ELIDE_NUL) != 0};
}

// A set-up that has just what the key says.
static constexpr PassSetup setup_of_key(int index) {
  PassSetup setup{};
  setup.shell_mode = index & 1;
  setup.use_escapes = index & 2;
  setup.omit_outer = index & 4;
  setup.style = setup.shell_mode                  ? STYLE_SHELL_ALWAYS
                : index & 8                       ? STYLE_C
                : setup.use_escapes || index & 16 ? STYLE_CUSTOM
                                                  : STYLE_LITERAL;
  setup.flags = (index & 8 ? QUOTE_SPLIT_TRIGRAPHS : 0) | (index & 32 ? QUOTE_ELIDE_NUL : 0);
  setup.extra_counts = setup.omit_outer || (setup.use_escapes && !setup.shell_mode);
  setup.end_quote = setup.opening = index & 16 ? "'" : "";
  setup.end_quote_len = setup.opening_len = index & 16 ? 1 : 0;
  return setup;
}

// Bits of a byte's entry: its rule does more than store it; it is not
// double-quote safe.
enum HiddenByteBits : unsigned char { HIDDEN_WITH_RULE = 1, HIDDEN_NOT_SAFE = 2 };

struct HiddenByteTable {
  unsigned char of[hidden_byte_keys][256];
};

// The byte's entry: how its rule fares with it alone inside the argument,
// before every byte and at the end.
static constexpr unsigned char hidden_byte_entry(const PassSetup &setup, unsigned char byte) {
  PassSetup alone = setup;
  alone.extra_quoted = nullptr;
  const bool printable = !is_ascii_control(byte);
  const char bytes[] = {'x', static_cast<char>(byte)};
  ProbeArgument arg = probe_argument(bytes, sizeof bytes);
  bool with_rule = false, safe = true;
  // Where the probes give up, the byte is taken to have a rule.
  const bool enumerated = holds_whatever_follows(
      arg, 1, 1,
      [&](const ProbeArgument &probe) {
        const CharacterAt at(probe.bytes, probe.end, 1, false);
        const auto unread = [] { return CharacterReading{}; };
        const RuleContext context(alone, at, byte, probe.in_dollar_segment, unread);
        return apply_rule_to_byte(context, printable);
      },
      [&](const Effect &effect) {
        with_rule = with_rule || has_rule_of_its_own(effect, byte);
        safe = safe && effect.double_quote_safe;
        return true;
      });
  return (with_rule || !enumerated ? HIDDEN_WITH_RULE : 0) | (safe ? 0 : HIDDEN_NOT_SAFE);
}

template <int key> static constexpr auto hidden_byte_row() {
  struct Row {
    unsigned char of[256];
  } row{};
  const PassSetup setup = setup_of_key(key);
  for (unsigned byte = 0; byte < 256; ++byte)
    row.of[byte] = hidden_byte_entry(setup, static_cast<unsigned char>(byte));
  return row;
}

// A constant expression for each row, within the compilers' limit on the
// steps of one.
template <int key> inline constexpr auto hidden_byte_row_of = hidden_byte_row<key>();

template <size_t... keys>
static constexpr HiddenByteTable make_hidden_byte_table(std::index_sequence<keys...>) {
  HiddenByteTable table{};
  const unsigned char *rows[] = {hidden_byte_row_of<keys>.of...};
  for (int key = 0; key < hidden_byte_keys; ++key)
    for (unsigned byte = 0; byte < 256; ++byte)
      table.of[key][byte] = rows[key][byte];
  return table;
}

QUOTING_DERIVED(HiddenByteTable, hidden_byte_table,
                make_hidden_byte_table(std::make_index_sequence<hidden_byte_keys>{}))

// The set-up of a pass of the style with the flags, as the driver makes it,
// with an end quote of one byte or none.
static constexpr PassSetup pass_setup_of(int style, int flags, bool end_quote) {
  PassSetup setup{};
  static_cast<StyleSetup &>(setup) =
      style_setup(style_traits[style], (flags & QUOTE_ELIDE_OUTER) != 0);
  setup.flags = flags;
  setup.opening = setup.end_quote = end_quote ? "'" : "";
  setup.opening_len = setup.end_quote_len = end_quote ? 1 : 0;
  setup.check_end_quote = setup.use_escapes && !setup.shell_mode && end_quote;
  return setup;
}

// Checked where the table is derived (derived.h).
#ifdef QUOTING_DERIVING
// Every style with every flag set and end quote judges every byte of the
// class alone as the set-up of its key does: the key holds all that the
// class's rule reads of the set-up.
template <ByteClass byte_class, int style> static constexpr bool hidden_bytes_verified() {
  for (int flags = 0; flags < 8; ++flags)
    for (bool end_quote : {false, true}) {
      const PassSetup setup = pass_setup_of(style, flags, end_quote);
      const unsigned char *row = hidden_byte_table.of[index_of(hidden_byte_key(setup))];
      for (unsigned byte = 0; byte < 256; ++byte)
        if (byte_classes.of[byte] == byte_class &&
            hidden_byte_entry(setup, static_cast<unsigned char>(byte)) != row[byte])
          return false;
    }
  return true;
}

// A constant expression for each class and style, within the compilers'
// limit on the steps of one.
template <ByteClass byte_class, int style>
inline constexpr bool hidden_bytes_verified_in = hidden_bytes_verified<byte_class, style>();

template <ByteClass byte_class, size_t... styles>
static constexpr bool hidden_bytes_verified_for(std::index_sequence<styles...>) {
  return (hidden_bytes_verified_in<byte_class, styles> && ...);
}

template <ByteClass byte_class>
inline constexpr bool rule_reads_only_its_key =
    hidden_bytes_verified_for<byte_class>(std::make_index_sequence<style_count>{});

inline constexpr auto reads_only_its_key = []<ByteClass byte_class>() {
  return rule_reads_only_its_key<byte_class>;
};
QUOTING_ASSERT_EACH_CLASS_RULE(reads_only_its_key,
                               "reads more of the set-up than the key of hidden_byte_table")
#endif

// What the rules say of the bytes after the first of the character of
// `length` bytes at i.
static constexpr HiddenBytes hidden_bytes(const PassSetup &setup, const CharacterAt &at,
                                          size_t length, Effect &effect) {
  const unsigned char *entries = setup.hidden_bytes_row != nullptr
                                     ? setup.hidden_bytes_row
                                     : hidden_byte_table.of[index_of(hidden_byte_key(setup))];
  HiddenBytes hidden = {false, true};
  for (size_t k = 1; k < length; ++k) {
    unsigned char entry = entries[at.character_byte(k)];
    hidden.with_rule =
        hidden.with_rule || (entry & HIDDEN_WITH_RULE) != 0 ||
        (setup.check_end_quote &&
         at.end_quote_starts_at(effect, setup.end_quote, setup.end_quote_len, k, length));
    hidden.double_quote_safe = hidden.double_quote_safe && (entry & HIDDEN_NOT_SAFE) == 0;
  }
  return hidden;
}

// Any other byte: the character that starts here, which may be longer than
// one byte, is escaped octal when it is not printable and escapes are on.
// One that hides a byte with a rule of its own fares as one that is not
// printable: with escapes its bytes are escaped octal; bare in the shell it
// makes the quotes needed; between the shell's quotes without escapes its
// first byte goes alone, and the next byte meets its own rule.
[[gnu::always_inline]] static constexpr Effect rule_other(const auto &context) {
  const PassSetup &setup = context.setup;
  const CharacterReading reading = context.reading();
  size_t length = reading.length;
  bool printable = reading.printable;
  Effect effect = effect_of(length, printable);
  if (length > 1) {
    HiddenBytes hidden = hidden_bytes(setup, context.at, length, effect);
    effect.double_quote_safe = printable && hidden.double_quote_safe;
    if (hidden.with_rule) {
      if (setup.shell_mode && setup.omit_outer)
        return start_over(effect);
      printable = false;
      if (!setup.use_escapes) {
        effect.consumed = 1;
        effect.double_quote_safe = false;
      }
    }
  }
  return rule_other_byte(context, printable, effect);
}

// The one way that the driver and the tables derived from the rules ask
// them about the character of a context: the end quote that starts there,
// where the outer quotes are left out, needs them, so the pass starts over;
// any other character goes by the rule of its byte's class.
[[gnu::always_inline]] static constexpr Effect rule_effect(const auto &context) {
  if (context.at.ends_quote() && context.setup.omit_outer)
    return start_over(effect_of(1, false));
  return apply_class_rule_or(context, [&] { return rule_other(context); });
}

} // namespace quoting_engine

#endif
