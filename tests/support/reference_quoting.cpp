// The rules in the order in which they apply: the set-up of a pass, the scan
// one character at a time with the class rules, the end of the argument,
// and the passes that follow a start-over, the counting ahead or the choice
// of the STYLE_C form. Where the library's behaviour knowingly departs from
// the rules as first written (each place is marked "Departure"), this file
// follows the library, so that the two are compared on everything else.
#include "reference_quoting.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <langinfo.h>
#include <libintl.h>
#include <uchar.h>

namespace {

// Bytes sorted by the rule that handles them, with one case for each class in apply_class_rule.
// Only bytes of the class other are looked up in the locale; the rest are decided by their value
// and position.
enum class ByteClass {
  nul,
  c_only_control,
  word_breaking_control,
  backslash,
  question_mark,
  single_quote,
  blank,
  word_start_special,
  brace,
  shell_special,
  always_plain,
  other,
};

ByteClass class_of(unsigned char byte) {
  switch (byte) {
  case 0x00:
    return ByteClass::nul;
  case 0x07:
  case 0x08:
  case 0x0B:
  case 0x0C:
    return ByteClass::c_only_control;
  case 0x09:
  case 0x0A:
  case 0x0D:
    return ByteClass::word_breaking_control;
  case 0x5C:
    return ByteClass::backslash;
  case 0x3F:
    return ByteClass::question_mark;
  case 0x27:
    return ByteClass::single_quote;
  case 0x20:
    return ByteClass::blank;
  case 0x23:
  case 0x7E:
    return ByteClass::word_start_special;
  case 0x7B:
  case 0x7D:
    return ByteClass::brace;
  case 0x21:
  case 0x22:
  case 0x24:
  case 0x26:
  case 0x28:
  case 0x29:
  case 0x2A:
  case 0x3B:
  case 0x3C:
  case 0x3D:
  case 0x3E:
  case 0x5B:
  case 0x5E:
  case 0x60:
  case 0x7C:
    return ByteClass::shell_special;
  default:
    break;
  }
  // The range from 2B to 3A takes in the digits. The at sign (40) is in neither list, so it goes
  // to other together with the remaining controls, 7F and the bytes from 80 up.
  bool plain = byte == 0x25 || (byte >= 0x2B && byte <= 0x3A) || (byte >= 0x41 && byte <= 0x5A) ||
               byte == 0x5D || byte == 0x5F || (byte >= 0x61 && byte <= 0x7A);
  return plain ? ByteClass::always_plain : ByteClass::other;
}

bool is_one_of(unsigned char byte, const char *bytes) {
  for (; *bytes != '\0'; ++bytes)
    if (static_cast<unsigned char>(*bytes) == byte)
      return true;
  return false;
}

// Called for the seven bytes of the two control classes, of which 0D is the one left to the
// default.
char escape_letter(unsigned char control) {
  switch (control) {
  case 0x07:
    return 'a';
  case 0x08:
    return 'b';
  case 0x09:
    return 't';
  case 0x0A:
    return 'n';
  case 0x0B:
    return 'v';
  case 0x0C:
    return 'f';
  default:
    return 'r';
  }
}

// ---- The locale ------------------------------------------------------------

const char *charset_name() {
  const char *name = nl_langinfo(CODESET);
  return name == nullptr || name[0] == '\0' ? "ASCII" : name;
}

// Works without tolower, whose answer may depend on the locale that is set.
char fold_ascii(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : byte;
}

// The name has exactly the bytes of pattern, where pattern's small letters
// also match their capitals.
bool charset_is(const char *name, const char *pattern) {
  if (strlen(name) != strlen(pattern))
    return false;
  for (size_t k = 0; pattern[k] != '\0'; ++k)
    if (fold_ascii(name[k]) != pattern[k])
      return false;
  return true;
}

// The marks for a message without a translation; a backquote asks for the opening one. They take
// three bytes in UTF-8 and two in GB18030, so end_quote_len may exceed 1. In other charsets
// opening and closing mark are the same ASCII character.
const char *mark_of_charset(const char *message_id, QuoteStyle style) {
  bool opening = message_id[0] == '`';
  const char *name = charset_name();
  if (charset_is(name, "utf-8"))
    return opening ? "\xE2\x80\x98" : "\xE2\x80\x99";
  if (charset_is(name, "gb18030"))
    return opening ? "\xA1\xAE" : "\xA1\xAF";
  return style == STYLE_CLOCALE ? "\"" : "'";
}

const char *locale_mark(const char *message_id, QuoteStyle style) {
  const char *translation = dcgettext("pelfra", message_id, LC_MESSAGES);
  // dcgettext returns the very pointer it was given when it finds no translation, so addresses are
  // compared, not text.
  return translation == message_id ? mark_of_charset(message_id, style) : translation;
}

// The "C" and "POSIX" locales, and a locale whose name cannot be read: the
// calling thread's, which mbrtoc32 reads too.
bool ctype_locale_is_trivial() {
  const char *name = nl_langinfo(_NL_LOCALE_NAME(LC_CTYPE));
  if (name == nullptr || strlen(name) >= 257)
    return true;
  return strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0;
}

// mbrtoc32 from the initial state, with every byte a character of its own
// where the locale is trivial.
size_t decode(char32_t *decoded, const char *bytes, size_t count) {
  // A fresh state for each call: nothing carries over from an earlier character, and after a
  // failure the scan can go on at whatever byte it likes.
  mbstate_t state;
  memset(&state, 0, sizeof state);
  size_t result = mbrtoc32(decoded, bytes, count, &state);
  // The result -3 would mean output left over from an earlier call, which the initial state rules
  // out.
  if (result == static_cast<size_t>(-3))
    abort();
  if (result == static_cast<size_t>(-1) || result == static_cast<size_t>(-2)) {
    // In a trivial locale a byte that fails to decode stands for itself, E9 giving the value E9
    // and length 1. With count 0 there is no byte to fall back on.
    if (count == 0 || !ctype_locale_is_trivial())
      return result;
    *decoded = static_cast<unsigned char>(bytes[0]);
    return 1;
  }
  return result;
}

// ---- A pass ----------------------------------------------------------------

struct Call {
  // May be null when the limit is 0, since emit then counts without storing.
  char *buffer;
  const char *arg;
  size_t arg_size; // measured at most once, then kept for every pass
  const char *open_quote;
  const char *close_quote;
};

struct Pass {
  // Set up from the style.
  QuoteStyle style; // the effective style
  int flags;
  const uint32_t *extra_quoted;
  bool use_escapes;
  bool omit_outer;
  bool shell_mode;
  const char *opening;
  const char *end_quote;
  size_t end_quote_len;
  // The run over the argument.
  size_t result_len;
  size_t store_limit;
  size_t saved_limit;
  bool in_dollar_segment;
  bool saw_single_quote;
  bool all_double_quote_safe;
  bool single_byte_locale;
  // A probe's byte, read as the byte alone, whatever the locale.
  bool bytes_alone;
  // The character at the current position.
  bool ends_quote;
  // Set by begin_escape, so that store keeps the byte completing an escape inside the dollar
  // segment.
  bool escaped;
  bool double_quote_safe;
};

void set_up(Pass &pass, QuoteStyle style, int flags, const uint32_t *extra_quoted,
            const Call &call) {
  bool flag = (flags & QUOTE_ELIDE_OUTER) != 0;
  pass.flags = flags;
  pass.extra_quoted = extra_quoted;
  pass.opening = "";
  pass.end_quote = "";
  switch (style) {
  case STYLE_LITERAL:
    pass.style = STYLE_LITERAL;
    pass.use_escapes = false;
    pass.omit_outer = false;
    break;
  case STYLE_SHELL:
  case STYLE_SHELL_ALWAYS:
  case STYLE_SHELL_ESCAPE:
  case STYLE_SHELL_ESCAPE_ALWAYS:
    pass.style = STYLE_SHELL_ALWAYS;
    pass.use_escapes = style == STYLE_SHELL_ESCAPE || (style == STYLE_SHELL_ESCAPE_ALWAYS && !flag);
    pass.omit_outer = style == STYLE_SHELL || style == STYLE_SHELL_ESCAPE || flag;
    pass.opening = "'";
    pass.end_quote = "'";
    break;
  case STYLE_C:
  case STYLE_C_MAYBE:
    pass.style = STYLE_C;
    pass.use_escapes = true;
    pass.omit_outer = style == STYLE_C_MAYBE || flag;
    pass.opening = "\"";
    pass.end_quote = "\"";
    break;
  case STYLE_ESCAPE:
    pass.style = STYLE_ESCAPE;
    pass.use_escapes = true;
    pass.omit_outer = false;
    break;
  case STYLE_LOCALE:
  case STYLE_CLOCALE:
    pass.style = style;
    pass.use_escapes = true;
    pass.omit_outer = flag;
    pass.opening = locale_mark("`", style);
    pass.end_quote = locale_mark("'", style);
    break;
  case STYLE_CUSTOM:
    if (call.open_quote == nullptr || call.close_quote == nullptr)
      abort();
    pass.style = STYLE_CUSTOM;
    pass.use_escapes = true;
    pass.omit_outer = flag;
    pass.opening = call.open_quote;
    pass.end_quote = call.close_quote;
    break;
  default:
    abort();
  }
  pass.shell_mode = pass.style == STYLE_SHELL_ALWAYS;
  pass.end_quote_len = strlen(pass.end_quote);
  pass.saved_limit = 0;
  pass.saw_single_quote = false;
  pass.all_double_quote_safe = true;
  pass.bytes_alone = false;
}

// ---- Output ----------------------------------------------------------------

void emit(Pass &pass, const Call &call, char byte) {
  // Counting goes on beyond the limit, so the result is the full length however small the buffer
  // is. It stops at SIZE_MAX instead of wrapping to 0.
  if (pass.result_len < pass.store_limit)
    call.buffer[pass.result_len] = byte;
  if (pass.result_len != SIZE_MAX)
    ++pass.result_len;
}

void write(Pass &pass, const Call &call, const char *text) {
  for (; *text != '\0'; ++text)
    emit(pass, call, *text);
}

// False when the pass has to start over with its quotes.
bool begin_escape(Pass &pass, const Call &call) {
  if (pass.omit_outer)
    return false;
  pass.escaped = true;
  // Closes the ordinary quotes and opens a dollar segment, unless an earlier escape has left one
  // open. With STYLE_SHELL_ESCAPE_ALWAYS, the bytes a, 01, b become 'a'$'\001''b'.
  if (pass.shell_mode && !pass.in_dollar_segment) {
    write(pass, call, "'$'");
    pass.in_dollar_segment = true;
  }
  write(pass, call, "\\");
  return true;
}

void store(Pass &pass, const Call &call, char byte) {
  // An unescaped byte first leaves the dollar segment: one quote closes it and the other opens an
  // ordinary quoted part.
  if (pass.in_dollar_segment && !pass.escaped) {
    write(pass, call, "''");
    pass.in_dollar_segment = false;
  }
  emit(pass, call, byte);
}

bool extra_holds(const Pass &pass, unsigned char byte) {
  return pass.extra_quoted != nullptr && ((pass.extra_quoted[byte / 32] >> (byte % 32)) & 1) != 0;
}

bool final_decision(Pass &pass, const Call &call, unsigned char c) {
  // The extra set matters where it can force the outer quotes or where a backslash can be written.
  // In the literal style and inside outer shell quotes it has no effect.
  bool counts = pass.omit_outer || (pass.use_escapes && !pass.shell_mode);
  if (pass.ends_quote || (extra_holds(pass, c) && counts))
    if (!begin_escape(pass, call))
      return false;
  store(pass, call, static_cast<char>(c));
  return true;
}

// ---- The class rules -------------------------------------------------------

enum class RuleEnd { stored, skipped, start_over };

RuleEnd stored_if(bool done) { return done ? RuleEnd::stored : RuleEnd::start_over; }

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

RuleEnd rule_nul(Pass &pass, const Call &call, size_t i) {
  if (pass.use_escapes) {
    if (!begin_escape(pass, call))
      return RuleEnd::start_over;
    // A digit after \0 would be read as part of the octal escape, so a NUL followed by 1 is
    // written \0001. In shell mode the digit is stored outside the dollar segment and cannot join
    // it.
    if (!pass.shell_mode && i + 1 < call.arg_size && is_digit(call.arg[i + 1]))
      write(pass, call, "00");
    return stored_if(final_decision(pass, call, '0'));
  }
  if ((pass.flags & QUOTE_ELIDE_NUL) != 0) {
    // Departure: a dropped NUL rules the STYLE_C form out, which could not
    // drop it.
    pass.all_double_quote_safe = false;
    return RuleEnd::skipped;
  }
  return stored_if(final_decision(pass, call, 0));
}

RuleEnd rule_c_only_control(Pass &pass, const Call &call, unsigned char c) {
  if (!pass.use_escapes)
    return stored_if(final_decision(pass, call, c));
  if (!begin_escape(pass, call))
    return RuleEnd::start_over;
  store(pass, call, escape_letter(c));
  return RuleEnd::stored;
}

RuleEnd rule_word_breaking_control(Pass &pass, const Call &call, unsigned char c) {
  // Tab, newline and carriage return force the quotes even when escapes are off, whereas the other
  // lettered controls are then stored bare.
  if (pass.shell_mode && pass.omit_outer)
    return RuleEnd::start_over;
  return rule_c_only_control(pass, call, c);
}

RuleEnd rule_backslash(Pass &pass, const Call &call) {
  if (pass.shell_mode) {
    if (pass.omit_outer)
      return RuleEnd::start_over;
    store(pass, call, '\\');
    return RuleEnd::stored;
  }
  // Without outer quotes a backslash stands as it is: STYLE_C_MAYBE leaves a\b unchanged, while
  // STYLE_C doubles the backslash.
  if (pass.use_escapes && pass.omit_outer && pass.end_quote_len != 0) {
    store(pass, call, '\\');
    return RuleEnd::stored;
  }
  if (pass.use_escapes) {
    if (!begin_escape(pass, call))
      return RuleEnd::start_over;
    store(pass, call, '\\');
    return RuleEnd::stored;
  }
  return stored_if(final_decision(pass, call, '\\'));
}

RuleEnd rule_question_mark(Pass &pass, const Call &call, size_t i, size_t &consumed) {
  unsigned char c = '?';
  if (pass.shell_mode) {
    if (pass.omit_outer)
      return RuleEnd::start_over;
  } else if (pass.style == STYLE_C && (pass.flags & QUOTE_SPLIT_TRIGRAPHS) != 0 &&
             (call.arg_size == SIZE_MAX || i + 2 < call.arg_size) && call.arg[i + 1] == '?' &&
             call.arg[i + 2] != '\0' &&
             is_one_of(static_cast<unsigned char>(call.arg[i + 2]), "!'()-/<=>")) {
    if (pass.omit_outer)
      return RuleEnd::start_over;
    write(pass, call, "?\"\"?");
    c = static_cast<unsigned char>(call.arg[i + 2]);
    consumed = 3;
  }
  return stored_if(final_decision(pass, call, c));
}

RuleEnd rule_single_quote(Pass &pass, const Call &call) {
  pass.saw_single_quote = true;
  pass.double_quote_safe = true;
  if (!pass.shell_mode)
    return stored_if(final_decision(pass, call, '\''));
  if (pass.omit_outer)
    return RuleEnd::start_over;
  // From the first single quote on, the scan only counts, because its end decides whether the
  // STYLE_C form replaces this one. The test of saved_limit keeps the second scan from switching
  // storing off again.
  if (pass.store_limit != 0 && pass.saved_limit == 0) {
    pass.saved_limit = pass.store_limit;
    pass.store_limit = 0;
  }
  // Closes the quotes and writes an escaped quote; the store below reopens them, so it's* becomes
  // 'it'\''s*'. The closing quote ends a dollar segment too, hence the flag is cleared before
  // store could add quotes of its own.
  write(pass, call, "'\\'");
  pass.in_dollar_segment = false;
  store(pass, call, '\'');
  return RuleEnd::stored;
}

RuleEnd rule_blank(Pass &pass, const Call &call, unsigned char c) {
  pass.double_quote_safe = true;
  if (pass.shell_mode && pass.omit_outer)
    return RuleEnd::start_over;
  return stored_if(final_decision(pass, call, c));
}

RuleEnd rule_shell_special(Pass &pass, const Call &call, unsigned char c) {
  if (pass.shell_mode && pass.omit_outer)
    return RuleEnd::start_over;
  return stored_if(final_decision(pass, call, c));
}

RuleEnd rule_word_start_special(Pass &pass, const Call &call, size_t i, unsigned char c) {
  // A hash or tilde matters to the shell at the start of a word: STYLE_SHELL quotes #a but leaves
  // a#b bare.
  if (i == 0)
    return rule_blank(pass, call, c);
  return stored_if(final_decision(pass, call, c));
}

RuleEnd rule_brace(Pass &pass, const Call &call, unsigned char c) {
  // Reading arg[1] is within bounds for an unmeasured argument, since arg[0] is not its NUL.
  bool whole = call.arg_size == 1 || (call.arg_size == SIZE_MAX && call.arg[1] == '\0');
  if (whole)
    return rule_blank(pass, call, c);
  // Departure: brace expansion makes a brace anywhere need the shell's
  // quotes, as a shell special does.
  return rule_shell_special(pass, call, c);
}

struct Character {
  size_t length;
  bool printable;
  bool decoded; // a whole character of the locale's encoding
};

Character read_character(Pass &pass, Call &call, size_t i) {
  unsigned char c = static_cast<unsigned char>(call.arg[i]);
  if (pass.bytes_alone)
    return {1, c >= 0x20 && c != 0x7F, true};
  if (pass.single_byte_locale)
    return {1, isprint(c) != 0, true};
  if (call.arg_size == SIZE_MAX)
    call.arg_size = strlen(call.arg);
  char32_t decoded = 0;
  size_t result = decode(&decoded, call.arg + i, call.arg_size - i);
  if (result == static_cast<size_t>(-1))
    return {1, false, false};
  if (result == static_cast<size_t>(-2)) {
    // Departure: the C library calls some sequences cut short that nothing
    // can complete (GB18030 81 30 and an ASCII byte), so the bytes end
    // before the first byte with a rule of its own, not at the first NUL.
    size_t length = 1;
    while (i + length < call.arg_size) {
      ByteClass next = class_of(static_cast<unsigned char>(call.arg[i + length]));
      if (next != ByteClass::always_plain && next != ByteClass::other)
        break;
      ++length;
    }
    return {length, false, false};
  }
  return {result == 0 ? 1 : result, iswprint(static_cast<wint_t>(decoded)) != 0, true};
}

RuleEnd apply_class_rule(Pass &pass, Call &call, size_t i, size_t &consumed);
bool end_quote_at(const Pass &pass, Call &call, size_t i);

// Departure: no character hides a byte with a rule of its own. A byte after
// the first of a character of more bytes is the byte it equals to whatever
// reads the output a byte at a time, so it is put through the rule of its
// class on its own, between two letters, in this pass (without extra_quoted,
// which plays no part in such a character), read as a character of one byte
// that is printable unless it is an ASCII control; the closing text counts
// where it begins at that byte. Its rule has a say when it does anything but
// store the byte unchanged, or when it looks at the bytes after it.
struct LaterByte {
  bool has_rule;
  bool double_quote_safe;
};

LaterByte judge_later_byte(const Pass &pass, Call &call, size_t at) {
  unsigned char byte = static_cast<unsigned char>(call.arg[at]);
  char text[3] = {'x', static_cast<char>(byte), 'y'};
  char out[16];
  Call alone = {out, text, 3, call.open_quote, call.close_quote};
  Pass probe = pass;
  probe.extra_quoted = nullptr;
  probe.bytes_alone = true;
  probe.result_len = 0;
  probe.store_limit = sizeof out;
  probe.saved_limit = 1; // no counting ahead from a probe
  probe.in_dollar_segment = false;
  probe.escaped = false;
  probe.double_quote_safe = false;
  probe.ends_quote = pass.use_escapes && !pass.shell_mode && pass.end_quote_len != 0 &&
                     end_quote_at(pass, call, at);
  size_t consumed = 1;
  RuleEnd end = apply_class_rule(probe, alone, 1, consumed);
  bool reads_on = byte == '?' && pass.style == STYLE_C && (pass.flags & QUOTE_SPLIT_TRIGRAPHS);
  bool stored_alone = end == RuleEnd::stored && consumed == 1 && probe.result_len == 1 &&
                      out[0] == static_cast<char>(byte) && !probe.in_dollar_segment;
  return {!stored_alone || reads_on, probe.double_quote_safe};
}

RuleEnd rule_other(Pass &pass, Call &call, size_t i, size_t &consumed) {
  unsigned char c = static_cast<unsigned char>(call.arg[i]);
  Character character = read_character(pass, call, i);
  pass.double_quote_safe = character.printable;
  bool hides = false;
  for (size_t k = 1; k < character.length; ++k) {
    LaterByte later = judge_later_byte(pass, call, i + k);
    hides = hides || later.has_rule;
    if (!later.double_quote_safe)
      pass.double_quote_safe = false;
  }
  if (hides) {
    // Bare in the shell, the quotes are needed; with escapes the character
    // is escaped as one that is not printable; between the shell's quotes
    // without escapes its first byte goes alone, and the next one meets its
    // own rule.
    if (pass.shell_mode && pass.omit_outer)
      return RuleEnd::start_over;
    character.printable = false;
    if (!pass.use_escapes) {
      character.length = 1;
      pass.double_quote_safe = false;
    }
  }
  consumed = character.length;
  if (character.length == 1 && (character.printable || !pass.use_escapes))
    return stored_if(final_decision(pass, call, c));
  if (!character.printable && pass.use_escapes) {
    for (size_t k = 0; k < character.length; ++k) {
      unsigned char byte = static_cast<unsigned char>(call.arg[i + k]);
      if (!begin_escape(pass, call))
        return RuleEnd::start_over;
      emit(pass, call, static_cast<char>('0' + byte / 64));
      emit(pass, call, static_cast<char>('0' + byte / 8 % 8));
      emit(pass, call, static_cast<char>('0' + byte % 8));
    }
    return RuleEnd::stored;
  }
  if (pass.ends_quote)
    emit(pass, call, '\\');
  for (size_t k = 0; k < character.length; ++k)
    store(pass, call, call.arg[i + k]);
  return RuleEnd::stored;
}

RuleEnd apply_class_rule(Pass &pass, Call &call, size_t i, size_t &consumed) {
  unsigned char c = static_cast<unsigned char>(call.arg[i]);
  switch (class_of(c)) {
  case ByteClass::nul:
    return rule_nul(pass, call, i);
  case ByteClass::c_only_control:
    return rule_c_only_control(pass, call, c);
  case ByteClass::word_breaking_control:
    return rule_word_breaking_control(pass, call, c);
  case ByteClass::backslash:
    return rule_backslash(pass, call);
  case ByteClass::question_mark:
    return rule_question_mark(pass, call, i, consumed);
  case ByteClass::single_quote:
    return rule_single_quote(pass, call);
  case ByteClass::blank:
    return rule_blank(pass, call, c);
  case ByteClass::word_start_special:
    // Further on in the argument these two rule the STYLE_C form out: it's #1 is written 'it'\''s
    // #1', not between double quotes.
    pass.double_quote_safe = i == 0;
    return rule_word_start_special(pass, call, i, c);
  case ByteClass::brace:
    return rule_brace(pass, call, c);
  case ByteClass::shell_special:
    return rule_shell_special(pass, call, c);
  case ByteClass::always_plain:
    pass.double_quote_safe = true;
    return stored_if(final_decision(pass, call, c));
  case ByteClass::other:
    return rule_other(pass, call, i, consumed);
  }
  abort();
}

// ---- Passes ----------------------------------------------------------------

bool at_end(const Call &call, size_t i) {
  // SIZE_MAX marks an argument that ends at its NUL and has not been measured yet.
  return call.arg_size == SIZE_MAX ? call.arg[i] == '\0' : i == call.arg_size;
}

bool end_quote_at(const Pass &pass, Call &call, size_t i) {
  // A mark of one byte can be compared with the byte at i, which at_end has shown to exist. A
  // longer one could reach past the NUL, so the length is needed first.
  if (call.arg_size == SIZE_MAX && pass.end_quote_len > 1)
    call.arg_size = strlen(call.arg);
  if (call.arg_size != SIZE_MAX && i + pass.end_quote_len > call.arg_size)
    return false;
  return memcmp(call.arg + i, pass.end_quote, pass.end_quote_len) == 0;
}

enum class PassEnd { finished, start_over, c_form };

// One run over the argument, from the opening text to the end of the
// argument; false when it must start over.
bool scan(Pass &pass, Call &call) {
  pass.single_byte_locale = MB_CUR_MAX == 1;
  pass.result_len = 0;
  pass.in_dollar_segment = false;
  if (!pass.omit_outer)
    write(pass, call, pass.opening);
  size_t i = 0;
  while (!at_end(call, i)) {
    pass.ends_quote = false;
    pass.escaped = false;
    // Each rule has to vouch for its character. Controls, backslashes and shell specials leave
    // this false and so rule the STYLE_C form out.
    pass.double_quote_safe = false;
    if (pass.use_escapes && !pass.shell_mode && pass.end_quote_len != 0 &&
        end_quote_at(pass, call, i)) {
      if (pass.omit_outer)
        return false;
      pass.ends_quote = true;
    }
    size_t consumed = 1;
    RuleEnd end = apply_class_rule(pass, call, i, consumed);
    if (end == RuleEnd::start_over)
      return false;
    if (end == RuleEnd::stored && !pass.double_quote_safe)
      pass.all_double_quote_safe = false;
    i += consumed;
  }
  return true;
}

PassEnd run_pass(Pass &pass, Call &call) {
  for (;;) {
    if (!scan(pass, call))
      return PassEnd::start_over;
    // An empty result without quotes would vanish from a command line, so the next pass writes ''.
    // An argument of nothing but dropped NULs ends up here as well.
    if (pass.result_len == 0 && pass.shell_mode && pass.omit_outer)
      return PassEnd::start_over;
    if (!(pass.shell_mode && !pass.omit_outer && pass.saw_single_quote))
      break;
    // A single quote was met, yet every character can stand between double quotes: it's becomes
    // "it's" in place of 'it'\''s'.
    if (pass.all_double_quote_safe)
      return PassEnd::c_form;
    // A measuring call never had a limit to put aside and already has its length, and a second
    // scan has its limit back. Both go on to the closing quote.
    if (!(pass.store_limit == 0 && pass.saved_limit != 0))
      break;
    // Counting ahead found a character that rules the STYLE_C form out:
    // this time the shell form is stored.
    pass.store_limit = pass.saved_limit;
  }
  if (!pass.omit_outer && pass.end_quote_len != 0)
    write(pass, call, pass.end_quote);
  // The NUL is stored only if there is room and is not part of the returned length.
  if (pass.result_len < pass.store_limit)
    call.buffer[pass.result_len] = '\0';
  return PassEnd::finished;
}

} // namespace

int reference_byte_class(unsigned char byte) { return static_cast<int>(class_of(byte)); }

// Runs passes until one finishes. A pass starts over only while omit_outer is set, and the next
// one has it off; the STYLE_C form is asked for only by a shell pass with its quotes on. So there
// are at most three passes, as for it's in STYLE_SHELL: bare, shell-quoted, then STYLE_C.
size_t reference_render_quoted(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                               QuoteStyle style, int flags, const uint32_t *extra_quoted,
                               const char *open_quote, const char *close_quote) {
  Call call = {buffer, arg, arg_size, open_quote, close_quote};
  size_t limit = buffer_size;
  for (;;) {
    Pass pass;
    set_up(pass, style, flags, extra_quoted, call);
    pass.store_limit = limit;
    switch (run_pass(pass, call)) {
    case PassEnd::finished:
      return pass.result_len;
    case PassEnd::start_over:
      // pass.style no longer tells whether a shell style had escapes, so use_escapes decides which
      // quoted form follows.
      style = pass.shell_mode && pass.use_escapes ? STYLE_SHELL_ESCAPE_ALWAYS : pass.style;
      flags &= ~QUOTE_ELIDE_OUTER;
      // The set is dropped whatever caused the start-over. With a colon in it, STYLE_C_MAYBE turns
      // a:b into "a:b", whereas STYLE_C from the outset gives "a\:b".
      extra_quoted = nullptr;
      limit = buffer_size;
      break;
    case PassEnd::c_form:
      style = STYLE_C;
      // Departure: the set plays no part in the STYLE_C form, where a
      // backslash before one of its bytes would stay in the shell's text.
      extra_quoted = nullptr;
      // Counting ahead has set store_limit to 0, so the caller's limit comes from saved_limit,
      // which is 0 for a measuring call.
      limit = pass.saved_limit;
      break;
    }
  }
}

std::string reference_quoted(const char *arg, size_t arg_size, QuoteStyle style, int flags,
                             const uint32_t *extra_quoted, const char *open_quote,
                             const char *close_quote) {
  // The limit decides what is stored, not what is counted, so the second call fits exactly into
  // this length and a NUL, which resize then takes off.
  size_t length = reference_render_quoted(nullptr, 0, arg, arg_size, style, flags, extra_quoted,
                                          open_quote, close_quote);
  std::string out(length + 1, '\0');
  reference_render_quoted(out.data(), out.size(), arg, arg_size, style, flags, extra_quoted,
                          open_quote, close_quote);
  out.resize(length);
  return out;
}
