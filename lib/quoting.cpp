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
#include <uchar.h>

#include "alloc.h"
#include "localeinfo.h"
#include "localeinfo_internal.h"
#include "mbdecode.h"
#include "quoting_internal.h"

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

// ---- Engine ----------------------------------------------------------------
//
// A call renders the argument in one or more passes over it. A pass that
// leaves its quotes out starts over with them at the first byte that needs
// them; a shell pass that meets a single quote while every character so far
// is double-quote safe stops storing there and counts on, to learn whether
// the STYLE_C form would do instead, and then either renders that form or, at
// the first character that rules it out, runs once more to store the shell
// form. So a call makes at most three passes, and needs no memory of its own.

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

// The bytes whose rule, in a given kind of pass, comes down to storing the
// byte unchanged, with no state to change but the position. The scan copies
// runs of them at once. Bytes above 7F are never plain outside STYLE_LITERAL:
// whether they are printable, and where a character ends, is the locale's.
struct PlainBytes {
  bool of[256];
};

constexpr unsigned class_bit(ByteClass byte_class) { return 1u << byte_class; }

constexpr PlainBytes plain_bytes_of_classes(unsigned class_bits, char except = '\0') {
  PlainBytes plain{};
  for (unsigned byte = 0; byte < 0x80; ++byte)
    plain.of[byte] = (class_bits >> byte_classes.of[byte]) & 1;
  plain.of[static_cast<unsigned char>(except)] = false;
  return plain;
}

constexpr PlainBytes all_bytes_but(char except) {
  PlainBytes plain{};
  for (bool &entry : plain.of)
    entry = true;
  plain.of[0] = false;
  plain.of[static_cast<unsigned char>(except)] = false;
  return plain;
}

// Outside the shell every byte that reaches the final decision unchanged is
// plain, the question mark included (the trigraph rule takes it out again).
constexpr unsigned classes_plain_outside_shell =
    class_bit(CLASS_PLAIN) | class_bit(CLASS_BLANK) | class_bit(CLASS_SINGLE_QUOTE) |
    class_bit(CLASS_WORD_START) | class_bit(CLASS_BRACE) | class_bit(CLASS_SHELL_SPECIAL) |
    class_bit(CLASS_QUESTION_MARK);
// Between shell quotes, once a character that is not double-quote safe has
// been met, nothing is left to learn from a byte that is only stored.
constexpr unsigned classes_plain_in_unsafe_shell_quotes =
    class_bit(CLASS_PLAIN) | class_bit(CLASS_BLANK) | class_bit(CLASS_WORD_START) |
    class_bit(CLASS_BRACE) | class_bit(CLASS_SHELL_SPECIAL) | class_bit(CLASS_QUESTION_MARK) |
    class_bit(CLASS_BACKSLASH);
// Without escapes the controls are only stored too.
constexpr unsigned classes_plain_in_unsafe_shell_quotes_without_escapes =
    classes_plain_in_unsafe_shell_quotes | class_bit(CLASS_C_CONTROL) |
    class_bit(CLASS_WORD_BREAK) | class_bit(CLASS_OTHER);

constexpr PlainBytes literal_plain_bytes = all_bytes_but('\0');
constexpr PlainBytes unquoted_shell_plain_bytes = plain_bytes_of_classes(class_bit(CLASS_PLAIN));
constexpr PlainBytes quoted_shell_plain_bytes =
    plain_bytes_of_classes(class_bit(CLASS_PLAIN) | class_bit(CLASS_BLANK));
constexpr PlainBytes unsafe_shell_plain_bytes =
    plain_bytes_of_classes(classes_plain_in_unsafe_shell_quotes);
constexpr PlainBytes unsafe_shell_plain_bytes_without_escapes =
    plain_bytes_of_classes(classes_plain_in_unsafe_shell_quotes_without_escapes);
// And in a single-byte locale every byte but NUL and the single quote.
constexpr PlainBytes unsafe_shell_plain_bytes_single_byte = all_bytes_but('\'');
constexpr PlainBytes other_plain_bytes = plain_bytes_of_classes(classes_plain_outside_shell);
// For the closing texts "\"" and "'": the common ones start with these.
constexpr PlainBytes other_plain_bytes_but_double_quote =
    plain_bytes_of_classes(classes_plain_outside_shell, '"');
constexpr PlainBytes other_plain_bytes_but_single_quote =
    plain_bytes_of_classes(classes_plain_outside_shell, '\'');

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

// What each byte value becomes in a pass where that depends on nothing but
// the byte: one to four bytes, or a length of 0 for a byte left to its rule.
struct FixedOutputs {
  unsigned char length[256];
  char text[256][4];
};

constexpr char opening_mark_id[] = "`";
constexpr char closing_mark_id[] = "'";

// A rule's result: the number of argument bytes it consumed, or this.
constexpr size_t START_OVER = 0;

struct QuotePass {
  // Given by the call; arg_size is SIZE_MAX until a rule needs the length.
  char *buffer;
  const char *arg;
  size_t arg_size;
  QuoteStyle style; // the effective style once set up
  int flags;
  const uint32_t *extra_quoted;

  size_t result_len;
  size_t store_limit;
  size_t saved_limit;
  bool use_escapes;
  bool omit_outer;
  bool shell_mode;
  bool in_dollar_segment;
  bool saw_single_quote;
  bool all_double_quote_safe;
  bool single_byte_locale;
  bool octal_runs; // single-byte locale, escapes, quotes written
  bool check_closing_text;
  const char *opening;
  size_t opening_len;
  const char *end_quote;
  size_t end_quote_len;
  const unsigned short *ctype_table;
  const PlainBytes *plain_bytes;
  PlainBytes own_plain_bytes; // when extra_quoted or the closing text take some out
  bool has_fixed_outputs;     // fixed_outputs holds this run's outputs
  FixedOutputs fixed_outputs;

  size_t i;
  size_t next_nul; // of an explicit length at or after i, once looked for
  // The character at position i.
  bool ends_quote;
  bool escaped;
  bool double_quote_safe;
};

void emit(QuotePass &pass, char byte) {
  if (pass.result_len < pass.store_limit)
    pass.buffer[pass.result_len] = byte;
  ++pass.result_len;
}

// How many more bytes may be stored.
size_t store_room(const QuotePass &pass) {
  return pass.result_len < pass.store_limit ? pass.store_limit - pass.result_len : 0;
}

// Emits length bytes, checking the limit once for them all.
void emit_run(QuotePass &pass, const char *bytes, size_t length) {
  size_t room = store_room(pass);
  if (room != 0)
    memcpy(pass.buffer + pass.result_len, bytes, length < room ? length : room);
  pass.result_len += length;
}

// Writes a short text: the quotes and the pieces of escapes.
void write_text(QuotePass &pass, const char *text, size_t length) {
  size_t room = store_room(pass);
  size_t stored = length < room ? length : room;
  for (size_t k = 0; k < stored; ++k)
    pass.buffer[pass.result_len + k] = text[k];
  pass.result_len += length;
}

void close_dollar_segment(QuotePass &pass) {
  write_text(pass, "''", 2);
  pass.in_dollar_segment = false;
}

void store(QuotePass &pass, char byte) {
  if (pass.in_dollar_segment && !pass.escaped)
    close_dollar_segment(pass);
  emit(pass, byte);
}

// Returns false when the pass has to start over with its quotes.
[[nodiscard]] bool begin_escape(QuotePass &pass) {
  if (pass.omit_outer)
    return false;
  pass.escaped = true;
  if (pass.shell_mode && !pass.in_dollar_segment) {
    write_text(pass, "'$'", 3);
    pass.in_dollar_segment = true;
  }
  emit(pass, '\\');
  return true;
}

bool extra_quoted_holds(const QuotePass &pass, unsigned char byte) {
  return pass.extra_quoted && ((pass.extra_quoted[byte / 32] >> (byte % 32)) & 1);
}

// The final decision on c: escape it when it is the start of the closing text
// or a member of extra_quoted where the set counts; then store it. Returns
// consumed, or START_OVER.
size_t decide(QuotePass &pass, unsigned char c, size_t consumed) {
  bool extra_counts = pass.omit_outer || (pass.use_escapes && !pass.shell_mode);
  if (pass.ends_quote || (extra_counts && extra_quoted_holds(pass, c))) {
    if (!begin_escape(pass))
      return START_OVER;
  }
  store(pass, static_cast<char>(c));
  return consumed;
}

char escape_letter(unsigned char control) {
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

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

bool ends_trigraph(char byte) { return byte != '\0' && strchr("!'()-/<=>", byte); }

bool whole_argument_is_one_byte(const QuotePass &pass) {
  return pass.arg_size == 1 || (pass.arg_size == SIZE_MAX && pass.arg[1] == '\0');
}

bool takes_no_rule_of_its_own(char byte) {
  ByteClass byte_class = byte_classes.of[static_cast<unsigned char>(byte)];
  return byte_class == CLASS_PLAIN || byte_class == CLASS_OTHER;
}

// True when a byte after the first of the character is one of the bytes.
bool has_trailing_byte_in(const char *character, size_t length, const char *bytes) {
  for (size_t k = 1; k < length; ++k)
    if (character[k] != '\0' && strchr(bytes, character[k]))
      return true;
  return false;
}

// NUL, met only with an explicit length. With escapes it is "\0", or "\000"
// before a digit outside the shell, so that the digit is not read into it.
size_t rule_nul(QuotePass &pass) {
  unsigned char c = '\0';
  if (pass.use_escapes) {
    if (!begin_escape(pass))
      return START_OVER;
    if (!pass.shell_mode && pass.i + 1 < pass.arg_size && is_digit(pass.arg[pass.i + 1]))
      write_text(pass, "00", 2);
    c = '0';
  } else if (pass.flags & QUOTE_ELIDE_NUL) {
    // Dropped. It still counts as a character that is not double-quote safe:
    // the STYLE_C form could not drop it, so it must not be chosen for it.
    return 1;
  }
  return decide(pass, c, 1);
}

// Controls with a C escape letter that the shell does not need quoted.
size_t rule_c_control(QuotePass &pass, unsigned char c) {
  if (!pass.use_escapes)
    return decide(pass, c, 1);
  if (!begin_escape(pass))
    return START_OVER;
  store(pass, escape_letter(c));
  return 1;
}

// Tab, newline and carriage return, which also split shell words.
size_t rule_word_break(QuotePass &pass, unsigned char c) {
  if (pass.shell_mode && pass.omit_outer)
    return START_OVER;
  return rule_c_control(pass, c);
}

// Backslash. A backslash alone does not make the quotes of a maybe-quoted style
// needed: it is left bare until something else does.
size_t rule_backslash(QuotePass &pass) {
  if (pass.shell_mode) {
    if (pass.omit_outer)
      return START_OVER;
    store(pass, '\\');
    return 1;
  }
  if (pass.use_escapes && pass.omit_outer && pass.end_quote_len != 0) {
    store(pass, '\\');
    return 1;
  }
  if (pass.use_escapes) {
    if (!begin_escape(pass))
      return START_OVER;
    store(pass, '\\');
    return 1;
  }
  return decide(pass, '\\', 1);
}

// Question mark. In STYLE_C with the flag, splits "??" followed by one of
// ! ' ( ) - / < = > so that the three bytes are no trigraph.
size_t rule_question_mark(QuotePass &pass) {
  if (pass.shell_mode) {
    if (pass.omit_outer)
      return START_OVER;
    return decide(pass, '?', 1);
  }
  const char *at = pass.arg + pass.i;
  if (pass.style == STYLE_C && (pass.flags & QUOTE_SPLIT_TRIGRAPHS) &&
      (pass.arg_size == SIZE_MAX || pass.i + 2 < pass.arg_size) && at[1] == '?' &&
      ends_trigraph(at[2])) {
    if (pass.omit_outer)
      return START_OVER;
    write_text(pass, "?\"\"?", 4);
    return decide(pass, static_cast<unsigned char>(at[2]), 3);
  }
  return decide(pass, '?', 1);
}

// Single quote. In the shell it closes the quoted text, follows as an escaped
// quote, and reopens it. Counting ahead begins at the first one, unless a
// character met before has already ruled the STYLE_C form out: the pass then
// stores on, as the run after counting would.
size_t rule_single_quote(QuotePass &pass) {
  pass.saw_single_quote = true;
  pass.double_quote_safe = true;
  if (!pass.shell_mode)
    return decide(pass, '\'', 1);
  if (pass.omit_outer)
    return START_OVER;
  if (pass.store_limit != 0 && pass.saved_limit == 0 && pass.all_double_quote_safe) {
    pass.saved_limit = pass.store_limit;
    pass.store_limit = 0;
  }
  write_text(pass, "'\\'", 3);
  pass.in_dollar_segment = false;
  store(pass, '\'');
  return 1;
}

// Blank: double-quote safe, but it splits shell words.
size_t rule_blank(QuotePass &pass, unsigned char c) {
  pass.double_quote_safe = true;
  if (pass.shell_mode && pass.omit_outer)
    return START_OVER;
  return decide(pass, c, 1);
}

// Bytes that the shell always takes for something else.
size_t rule_shell_special(QuotePass &pass, unsigned char c) {
  if (pass.shell_mode && pass.omit_outer)
    return START_OVER;
  return decide(pass, c, 1);
}

// Number sign and tilde: special to the shell only at the start of a word.
size_t rule_word_start(QuotePass &pass, unsigned char c) {
  if (pass.i == 0)
    return rule_blank(pass, c);
  return decide(pass, c, 1);
}

// Braces: a reserved word as a whole word, and elsewhere the brace expansion
// of bash, ksh and zsh ("{a,b}", "{1..3}"); so a shell style always quotes
// them. Between double quotes only a lone brace counts as safe.
size_t rule_brace(QuotePass &pass, unsigned char c) {
  if (whole_argument_is_one_byte(pass))
    return rule_blank(pass, c);
  return rule_shell_special(pass, c);
}

// Plain bytes, for those that the plain runs of the scan do not take
// (members of extra_quoted, the start of the closing text).
size_t rule_plain(QuotePass &pass, unsigned char c) {
  pass.double_quote_safe = true;
  return decide(pass, c, 1);
}

// Any other byte: the character that starts here, which may be longer than
// one byte, is escaped octal when it is not printable and escapes are on.
size_t rule_other(QuotePass &pass, unsigned char c) {
  const char *character = pass.arg + pass.i;
  size_t length = 1;
  bool printable = false;
  bool double_quote_trouble = false;
  if (pass.single_byte_locale) {
    printable = pass.ctype_table[c] & _ISprint;
  } else {
    if (pass.arg_size == SIZE_MAX)
      pass.arg_size = strlen(pass.arg);
    size_t left = pass.arg_size - pass.i;
    mbstate_t state;
    memset(&state, 0, sizeof state);
    char32_t decoded = 0;
    size_t result = decode_multibyte_char(&decoded, character, left, &state);
    if (result == static_cast<size_t>(-2)) {
      // Cut short by the end of the argument. The C library also says so of
      // some sequences that can never be completed (GB18030 81 30 27), so
      // the run stops before any byte with a rule of its own, a NUL
      // included: it must not swallow a quote or a backslash.
      while (length < left && takes_no_rule_of_its_own(character[length]))
        ++length;
    } else if (result != static_cast<size_t>(-1)) {
      length = result == 0 ? 1 : result;
      // A byte-reading shell takes such a trailing byte for the special
      // character it equals: bare, or between double quotes.
      if (pass.shell_mode && pass.omit_outer && has_trailing_byte_in(character, length, "[\\^`|"))
        return START_OVER;
      double_quote_trouble = has_trailing_byte_in(character, length, "\"$\\`");
      printable = iswprint(static_cast<wint_t>(decoded)) != 0;
    }
  }
  pass.double_quote_safe = printable && !double_quote_trouble;

  if (!printable && pass.use_escapes) {
    for (size_t k = 0; k < length; ++k) {
      if (!begin_escape(pass))
        return START_OVER;
      write_text(pass, octal_escapes.of[static_cast<unsigned char>(character[k])] + 1, 3);
    }
    return length;
  }
  if (length > 1) {
    if (pass.ends_quote)
      emit(pass, '\\');
    for (size_t k = 0; k < length; ++k)
      store(pass, character[k]);
    return length;
  }
  return decide(pass, c, 1);
}

size_t apply_class_rule(QuotePass &pass, unsigned char c) {
  switch (byte_classes.of[c]) {
  case CLASS_NUL:
    return rule_nul(pass);
  case CLASS_C_CONTROL:
    return rule_c_control(pass, c);
  case CLASS_WORD_BREAK:
    return rule_word_break(pass, c);
  case CLASS_BACKSLASH:
    return rule_backslash(pass);
  case CLASS_QUESTION_MARK:
    return rule_question_mark(pass);
  case CLASS_SINGLE_QUOTE:
    return rule_single_quote(pass);
  case CLASS_BLANK:
    return rule_blank(pass, c);
  case CLASS_WORD_START:
    return rule_word_start(pass, c);
  case CLASS_BRACE:
    return rule_brace(pass, c);
  case CLASS_SHELL_SPECIAL:
    return rule_shell_special(pass, c);
  case CLASS_PLAIN:
    return rule_plain(pass, c);
  case CLASS_OTHER:
    break;
  }
  return rule_other(pass, c);
}

bool at_end(const QuotePass &pass) {
  return pass.arg_size == SIZE_MAX ? pass.arg[pass.i] == '\0' : pass.i == pass.arg_size;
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
  size_t end = pass.i + 1;
  if (pass.plain_bytes == &literal_plain_bytes) {
    if (pass.arg_size == SIZE_MAX)
      return pass.arg_size = strlen(pass.arg);
    const void *nul = memchr(arg + end, '\0', pass.arg_size - end);
    return nul ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - arg) : pass.arg_size;
  }
  if (pass.plain_bytes == &unsafe_shell_plain_bytes_single_byte) {
    const char *from = pass.arg + end;
    if (pass.arg_size == SIZE_MAX)
      return end + strcspn(from, "'");
    if (pass.next_nul < end) {
      const void *nul = memchr(from, '\0', pass.arg_size - end);
      pass.next_nul =
          nul ? static_cast<size_t>(static_cast<const char *>(nul) - pass.arg) : pass.arg_size;
    }
    const void *quote = memchr(from, '\'', pass.next_nul - end);
    return quote ? static_cast<size_t>(static_cast<const char *>(quote) - pass.arg) : pass.next_nul;
  }
  return run_end_in(pass.plain_bytes->of, arg, end, pass.arg_size);
}

// Copies the run of plain bytes at i in one go.
void copy_plain_run(QuotePass &pass) {
  size_t start = pass.i;
  pass.i = plain_run_end(pass);
  if (pass.in_dollar_segment)
    close_dollar_segment(pass);
  emit_run(pass, pass.arg + start, pass.i - start);
}

// True when the closing text starts at i. It is compared only where it can
// occur; a closing text of more than one byte needs the argument's length.
bool closing_text_here(QuotePass &pass) {
  if (pass.arg[pass.i] != pass.end_quote[0])
    return false;
  if (pass.end_quote_len == 1)
    return true;
  if (pass.arg_size == SIZE_MAX)
    pass.arg_size = strlen(pass.arg);
  return pass.end_quote_len <= pass.arg_size - pass.i &&
         memcmp(pass.arg + pass.i, pass.end_quote, pass.end_quote_len) == 0;
}

const PlainBytes *unsafe_shell_plain_bytes_for(const QuotePass &pass) {
  if (pass.use_escapes)
    return &unsafe_shell_plain_bytes;
  return pass.single_byte_locale ? &unsafe_shell_plain_bytes_single_byte
                                 : &unsafe_shell_plain_bytes_without_escapes;
}

void choose_unsafe_shell_plain_bytes(QuotePass &pass) {
  pass.plain_bytes = unsafe_shell_plain_bytes_for(pass);
}

void note_not_double_quote_safe(QuotePass &pass) {
  if (!pass.all_double_quote_safe)
    return;
  pass.all_double_quote_safe = false;
  if (pass.shell_mode && !pass.omit_outer)
    choose_unsafe_shell_plain_bytes(pass);
}

// In a single-byte locale a byte of the "other" class that is not printable
// is, with escapes, a backslash and three octal digits whatever else holds.
bool takes_octal_escape(const QuotePass &pass, unsigned char byte) {
  return byte_classes.of[byte] == CLASS_OTHER && !(pass.ctype_table[byte] & _ISprint);
}

// Writes the run of such bytes at i in one go, as the rule of the "other"
// class would one by one. Outside the shell the run also takes the plain
// bytes among them, as binary data mixes the two.
void write_octal_run(QuotePass &pass) {
  if (pass.shell_mode && !pass.in_dollar_segment) {
    write_text(pass, "'$'", 3);
    pass.in_dollar_segment = true;
  }
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  const bool *plain = pass.shell_mode ? nullptr : pass.plain_bytes->of;
  size_t room = store_room(pass);
  char *out = room != 0 ? pass.buffer + pass.result_len : nullptr;
  // Locals, as the stores through out could otherwise alias the pass.
  const unsigned short *ctype_table = pass.ctype_table;
  const size_t limit = pass.arg_size;
  size_t produced = 0;
  size_t i = pass.i;
  do {
    unsigned char c = arg[i];
    if (byte_classes.of[c] == CLASS_OTHER && !(ctype_table[c] & _ISprint)) {
      const char *escape = octal_escapes.of[c];
      if (produced + 4 <= room) {
        memcpy(out + produced, escape, 4);
      } else if (produced < room) {
        for (size_t k = 0; produced + k < room; ++k)
          out[produced + k] = escape[k];
      }
      produced += 4;
    } else if (plain && plain[c]) {
      if (produced < room)
        out[produced] = static_cast<char>(c);
      ++produced;
    } else {
      break;
    }
    ++i;
  } while (i < limit);
  pass.result_len += produced;
  pass.i = i;
  note_not_double_quote_safe(pass);
}

// True when the rule of a single quote comes down to writing "'\\''": between
// shell quotes without escapes, once the double-quote form is ruled out (so
// that counting ahead cannot begin).
bool single_quote_is_only_written(const QuotePass &pass) {
  return pass.plain_bytes == &unsafe_shell_plain_bytes_single_byte;
}

// True while the pass counts without storing, from the first single quote on.
bool counting_ahead(const QuotePass &pass) {
  return pass.store_limit == 0 && pass.saved_limit != 0;
}

// The steps for the character at i that no run has taken: the closing-text
// check and the rule of its class. False when the pass has to start over.
bool render_character(QuotePass &pass, unsigned char c) {
  pass.ends_quote = false;
  pass.escaped = false;
  pass.double_quote_safe = false;
  if (pass.check_closing_text && closing_text_here(pass)) {
    if (pass.omit_outer)
      return false;
    pass.ends_quote = true;
  }
  size_t consumed = apply_class_rule(pass, c);
  if (consumed == START_OVER)
    return false;
  if (!pass.double_quote_safe)
    note_not_double_quote_safe(pass);
  pass.i += consumed;
  return true;
}

// In a pass of octal runs outside the shell (no $'...' segments, no
// double-quote question), a byte's output depends on nothing but the byte,
// except for the rules below that look at its neighbours. A long pass of
// binary data looks its bytes up in a table of those outputs, which the rules
// themselves fill.

// Building the table costs about what rendering this many bytes of random
// data one rule at a time does.
constexpr size_t fixed_outputs_min_bytes = 1024;

bool fixed_outputs_pay(const QuotePass &pass) {
  if (pass.shell_mode)
    return false;
  // Of an unmeasured argument, the bytes seen so far stand for those to come.
  size_t bytes = pass.arg_size == SIZE_MAX ? pass.i : pass.arg_size - pass.i;
  return bytes >= fixed_outputs_min_bytes;
}

// NUL (a digit after it gets "\\000"), the question mark where trigraphs are
// split, and the start of a closing text longer than one byte.
bool output_depends_on_neighbours(const QuotePass &pass, unsigned char byte) {
  if (byte == '\0')
    return true;
  if (byte == '?' && pass.style == STYLE_C && (pass.flags & QUOTE_SPLIT_TRIGRAPHS))
    return true;
  return pass.check_closing_text && pass.end_quote_len > 1 &&
         byte == static_cast<unsigned char>(pass.end_quote[0]);
}

// Renders every other byte value on a copy of the pass, as the second byte of
// a two-byte argument, into the byte's table entry.
void make_fixed_outputs(QuotePass &pass) {
  QuotePass probe = pass;
  char argument[2] = {'x', '\0'};
  probe.arg = argument;
  probe.arg_size = sizeof argument;
  memset(pass.fixed_outputs.text, 0, sizeof pass.fixed_outputs.text);
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned char &length = pass.fixed_outputs.length[byte];
    length = 0;
    if (output_depends_on_neighbours(pass, static_cast<unsigned char>(byte)))
      continue;
    argument[1] = static_cast<char>(byte);
    probe.buffer = pass.fixed_outputs.text[byte];
    probe.store_limit = sizeof pass.fixed_outputs.text[byte];
    probe.result_len = 0;
    probe.i = 1;
    if (render_character(probe, static_cast<unsigned char>(byte)) && probe.i == 2 &&
        probe.result_len <= probe.store_limit)
      length = static_cast<unsigned char>(probe.result_len);
  }
  pass.has_fixed_outputs = true;
}

// The end of the run of bytes with a fixed output that starts at i. A NUL
// has none, so the NUL that ends an unmeasured argument ends the run too.
size_t fixed_run_end(const QuotePass &pass) {
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  return run_end_in(pass.fixed_outputs.length, arg, pass.i + 1, pass.arg_size);
}

// Writes the run at i from the table. While there is room, each byte's entry
// is stored whole, four bytes at a time; what lies past the byte's output is
// overwritten by the outputs that follow. So the run's last three bytes,
// whose successors are not known to be stored, are stored exactly.
void write_fixed_run(QuotePass &pass) {
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  const FixedOutputs &fixed = pass.fixed_outputs;
  size_t end = fixed_run_end(pass);
  size_t room = store_room(pass);
  char *out = room != 0 ? pass.buffer + pass.result_len : nullptr;
  size_t i = pass.i;
  const size_t whole_end = end - i > 3 ? end - 3 : i;
  size_t produced = 0;
  // Each stretch ends where its bytes could need more than the room left.
  while (i < whole_end && room - produced >= 4) {
    size_t stretch = (room - produced) / 4;
    size_t stretch_end = whole_end - i <= stretch ? whole_end : i + stretch;
    for (; i < stretch_end; ++i) {
      memcpy(out + produced, fixed.text[arg[i]], 4);
      produced += fixed.length[arg[i]];
    }
  }
  for (; i < end; ++i) {
    const char *text = fixed.text[arg[i]];
    size_t length = fixed.length[arg[i]];
    for (size_t k = 0; k < length && produced + k < room; ++k)
      out[produced + k] = text[k];
    produced += length;
  }
  pass.result_len += produced;
  pass.i = end;
}

enum class ScanEnd { complete, start_over, store_again };

// Runs over the whole argument. Counting ahead ends at the first character
// that rules the STYLE_C form out: the run has learnt what it counts for.
ScanEnd scan(QuotePass &pass) {
  while (!at_end(pass)) {
    if (!pass.all_double_quote_safe && counting_ahead(pass))
      return ScanEnd::store_again;
    unsigned char c = static_cast<unsigned char>(pass.arg[pass.i]);
    if (pass.plain_bytes->of[c]) {
      copy_plain_run(pass);
      continue;
    }
    if (pass.has_fixed_outputs && pass.fixed_outputs.length[c] != 0) {
      write_fixed_run(pass);
      continue;
    }
    if (pass.octal_runs && takes_octal_escape(pass, c)) {
      if (!pass.has_fixed_outputs && fixed_outputs_pay(pass))
        make_fixed_outputs(pass);
      else
        write_octal_run(pass);
      continue;
    }
    if (c == '\'' && single_quote_is_only_written(pass)) {
      pass.saw_single_quote = true;
      write_text(pass, "'\\''", 4);
      ++pass.i;
      continue;
    }
    if (!render_character(pass, c))
      return ScanEnd::start_over;
  }
  return ScanEnd::complete;
}

const char *look_up_mark(const char *message_id, QuoteStyle style) {
  const char *translation = dcgettext("pelfra", message_id, LC_MESSAGES);
  return translation == message_id ? locale_quote_mark(message_id, style) : translation;
}

// The marks of STYLE_LOCALE and STYLE_CLOCALE, looked up once and kept, by
// each thread, for as long as nothing that the lookups depend on has changed.
struct QuoteMarks {
  const char *opening;
  const char *closing;
};

struct KeptQuoteMarks {
  CatalogueContext context;
  bool known[2]; // by style: STYLE_LOCALE, STYLE_CLOCALE
  QuoteMarks marks[2];
};

// Initial-exec: the library is linked into executables, where the block is
// reached from the thread pointer, without a call into the dynamic linker.
[[gnu::tls_model("initial-exec")]] thread_local KeptQuoteMarks kept_quote_marks;

QuoteMarks locale_quote_marks(QuoteStyle style) {
  KeptQuoteMarks &kept = kept_quote_marks;
  if (!catalogue_context_holds(kept.context)) {
    record_catalogue_context(kept.context);
    kept.known[0] = kept.known[1] = false;
  }
  int index = style == STYLE_CLOCALE;
  if (!kept.known[index]) {
    kept.marks[index] = {look_up_mark(opening_mark_id, style),
                         look_up_mark(closing_mark_id, style)};
    kept.known[index] = true;
  }
  return kept.marks[index];
}

// The style's part of a pass's set-up: effective style, escapes, quotes.
void set_up_style(QuotePass &pass, QuoteStyle style, const char *open_quote,
                  const char *close_quote) {
  bool elide_outer = pass.flags & QUOTE_ELIDE_OUTER;
  pass.style = style;
  pass.shell_mode = false;
  pass.use_escapes = true;
  pass.omit_outer = elide_outer;
  pass.opening = nullptr;
  pass.end_quote = nullptr;
  switch (style) {
  case STYLE_LITERAL:
    pass.use_escapes = false;
    pass.omit_outer = false;
    break;
  case STYLE_SHELL:
  case STYLE_SHELL_ESCAPE:
    pass.omit_outer = true;
    [[fallthrough]];
  case STYLE_SHELL_ALWAYS:
  case STYLE_SHELL_ESCAPE_ALWAYS:
    pass.shell_mode = true;
    pass.use_escapes =
        style == STYLE_SHELL_ESCAPE || (style == STYLE_SHELL_ESCAPE_ALWAYS && !elide_outer);
    pass.style = STYLE_SHELL_ALWAYS;
    pass.opening = pass.end_quote = "'";
    pass.opening_len = pass.end_quote_len = 1;
    return;
  case STYLE_C_MAYBE:
    pass.omit_outer = true;
    [[fallthrough]];
  case STYLE_C:
    pass.style = STYLE_C;
    pass.opening = pass.end_quote = "\"";
    pass.opening_len = pass.end_quote_len = 1;
    return;
  case STYLE_ESCAPE:
    pass.omit_outer = false;
    break;
  case STYLE_LOCALE:
  case STYLE_CLOCALE: {
    QuoteMarks marks = locale_quote_marks(style);
    pass.opening = marks.opening;
    pass.end_quote = marks.closing;
    break;
  }
  case STYLE_CUSTOM:
    // A custom record without its strings is the caller's error.
    if (!open_quote || !close_quote)
      abort();
    pass.opening = open_quote;
    pass.end_quote = close_quote;
    break;
  default:
    abort();
  }
  pass.opening_len = pass.opening ? strlen(pass.opening) : 0;
  pass.end_quote_len = pass.end_quote ? strlen(pass.end_quote) : 0;
}

// The plain bytes of the pass: those of its kind, less the members of
// extra_quoted where the set counts and the first byte of the closing text
// where it is looked for. A table of its own is made only when a byte has to
// be taken out of the shared one.
void choose_plain_bytes(QuotePass &pass) {
  const PlainBytes *base = &other_plain_bytes;
  if (pass.style == STYLE_LITERAL)
    base = &literal_plain_bytes;
  else if (pass.shell_mode && pass.omit_outer)
    base = &unquoted_shell_plain_bytes;
  else if (pass.shell_mode)
    base =
        pass.all_double_quote_safe ? &quoted_shell_plain_bytes : unsafe_shell_plain_bytes_for(pass);
  unsigned char closing_first = 0;
  if (pass.check_closing_text) {
    closing_first = static_cast<unsigned char>(pass.end_quote[0]);
    if (closing_first == '"')
      base = &other_plain_bytes_but_double_quote;
    if (closing_first == '\'')
      base = &other_plain_bytes_but_single_quote;
  }
  bool splits_trigraphs = pass.style == STYLE_C && (pass.flags & QUOTE_SPLIT_TRIGRAPHS);
  bool extra_counts = pass.omit_outer || (pass.use_escapes && !pass.shell_mode);
  uint32_t extra_words = 0;
  if (pass.extra_quoted && extra_counts)
    for (int w = 0; w < 8; ++w)
      extra_words |= pass.extra_quoted[w];
  pass.plain_bytes = base;
  if (!base->of[closing_first] && !splits_trigraphs && extra_words == 0)
    return;

  pass.own_plain_bytes = *base;
  pass.own_plain_bytes.of[closing_first] = false;
  if (splits_trigraphs)
    pass.own_plain_bytes.of[static_cast<unsigned char>('?')] = false;
  if (extra_words != 0) {
    for (unsigned w = 0; w < 8; ++w)
      for (uint32_t bits = pass.extra_quoted[w]; bits != 0; bits &= bits - 1)
        pass.own_plain_bytes.of[w * 32 + __builtin_ctz(bits)] = false;
  }
  pass.plain_bytes = &pass.own_plain_bytes;
}

void set_up_pass(QuotePass &pass, size_t buffer_size, QuoteStyle style, const char *open_quote,
                 const char *close_quote) {
  set_up_style(pass, style, open_quote, close_quote);
  pass.check_closing_text = pass.use_escapes && !pass.shell_mode && pass.end_quote_len != 0;
  pass.store_limit = buffer_size;
  pass.saved_limit = 0;
  pass.saw_single_quote = false;
  pass.all_double_quote_safe = true;
}

// Starts a run over the argument: the part of the set-up that the second run
// of a counting shell pass repeats.
void begin_run(QuotePass &pass) {
  pass.single_byte_locale = MB_CUR_MAX == 1;
  if (pass.single_byte_locale)
    pass.ctype_table = *__ctype_b_loc();
  pass.octal_runs = pass.single_byte_locale && pass.use_escapes && !pass.omit_outer;
  choose_plain_bytes(pass);
  pass.result_len = 0;
  pass.in_dollar_segment = false;
  pass.i = 0;
  pass.next_nul = 0;
  pass.has_fixed_outputs = false;
  if (!pass.omit_outer)
    write_text(pass, pass.opening, pass.opening_len);
}

enum class PassEnd { finished, start_over, c_form };

PassEnd run_pass(QuotePass &pass) {
  for (;;) {
    begin_run(pass);
    ScanEnd end = scan(pass);
    if (end == ScanEnd::start_over)
      return PassEnd::start_over;
    if (end == ScanEnd::complete) {
      if (pass.result_len == 0 && pass.shell_mode && pass.omit_outer)
        return PassEnd::start_over;
      if (!(pass.shell_mode && !pass.omit_outer && pass.saw_single_quote))
        break;
      if (pass.all_double_quote_safe)
        return PassEnd::c_form;
      if (!counting_ahead(pass))
        break;
    }
    // Counting ahead has ruled the STYLE_C form out: store the shell form.
    pass.store_limit = pass.saved_limit;
  }
  if (!pass.omit_outer)
    write_text(pass, pass.end_quote, pass.end_quote_len);
  if (pass.result_len < pass.store_limit)
    pass.buffer[pass.result_len] = '\0';
  return PassEnd::finished;
}

} // namespace

size_t render_quoted(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                     QuoteStyle style, int flags, const uint32_t *extra_quoted,
                     const char *open_quote, const char *close_quote) {
  QuotePass pass;
  pass.buffer = buffer;
  pass.arg = arg;
  pass.arg_size = arg_size;
  pass.flags = flags;
  pass.extra_quoted = extra_quoted;
  for (;;) {
    set_up_pass(pass, buffer_size, style, open_quote, close_quote);
    switch (run_pass(pass)) {
    case PassEnd::finished:
      return pass.result_len;
    case PassEnd::start_over:
      // The quotes now protect what extra_quoted asked for.
      style = pass.shell_mode && pass.use_escapes ? STYLE_SHELL_ESCAPE_ALWAYS : pass.style;
      pass.flags &= ~QUOTE_ELIDE_OUTER;
      pass.extra_quoted = nullptr;
      break;
    case PassEnd::c_form:
      // Every character reads the same between double quotes. In the shell
      // a backslash before a byte of extra_quoted would stay in the text,
      // so the set plays no part here either.
      style = STYLE_C;
      buffer_size = pass.saved_limit;
      pass.extra_quoted = nullptr;
      break;
    }
  }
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
