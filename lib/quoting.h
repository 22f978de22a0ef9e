// Quoting: turns any byte string into quoted, escaped text for messages and
// for the shell, in one of ten named styles or a custom one.
//
//   error(0, errno, "%s", quote_colon(file_name));          // slot 0
//   printf("%s -> %s\n", quote_default_slot(0, a), quote_default_slot(1, b));
//   char *owned = quote_allocated(arg, SIZE_MAX, &options);  // free() it
//
// A null QuotingOptions pointer means common_quoting_options everywhere.
// Every front end leaves errno as it found it. An arg_size of SIZE_MAX means
// that arg ends at its first NUL byte. Contract violations (a slot out of
// range, STYLE_CUSTOM without its two strings, a style outside 0..10) end the
// process with abort(); running out of memory ends it through the
// allocate-or-exit functions, so no front end returns null.
#ifndef STAVEL_QUOTING_H
#define STAVEL_QUOTING_H

#include <cstddef>
#include <cstdint>

enum QuoteStyle : int32_t {
  STYLE_LITERAL = 0,
  STYLE_SHELL = 1,
  STYLE_SHELL_ALWAYS = 2,
  STYLE_SHELL_ESCAPE = 3,
  STYLE_SHELL_ESCAPE_ALWAYS = 4,
  STYLE_C = 5,
  STYLE_C_MAYBE = 6,
  STYLE_ESCAPE = 7,
  STYLE_LOCALE = 8,
  STYLE_CLOCALE = 9,
  STYLE_CUSTOM = 10,
};

enum : int {
  QUOTE_ELIDE_NUL = 1,
  QUOTE_ELIDE_OUTER = 2,
  QUOTE_SPLIT_TRIGRAPHS = 4,
};

struct QuotingOptions {
  QuoteStyle style;
  int flags;
  // Byte b is bit b % 32 of word b / 32.
  uint32_t extra_quoted[8];
  // The marks of STYLE_CUSTOM; not owned by the record.
  const char *open_quote;
  const char *close_quote;
};

// The process-wide default, all zero at start (STYLE_LITERAL). Changed only
// through the operations below called with a null pointer.
extern QuotingOptions common_quoting_options;
// The record of the message front ends: STYLE_LOCALE, all else zero. The
// library never changes it.
extern QuotingOptions message_quoting_options;

// "literal" ... "clocale", then a null pointer; and their styles, 0 to 9.
extern const char *const quoting_style_names[11];
extern const QuoteStyle quoting_style_values[10];

// ---- Options ---------------------------------------------------------------
// A heap copy of the record that the caller frees; errno unchanged. The two
// custom strings are shared, not copied.
QuotingOptions *duplicate_quoting_options(const QuotingOptions *options);
QuoteStyle read_quoting_style(const QuotingOptions *options);
void choose_quoting_style(QuotingOptions *options, QuoteStyle style);
// Sets byte's bit to enable & 1; returns its previous state.
int mark_extra_quoted(QuotingOptions *options, char byte, int enable);
// Stores flags; returns the previous flags.
int exchange_quoting_flags(QuotingOptions *options, int flags);
// Switches to STYLE_CUSTOM with the two marks (not copied); aborts when
// either is null. The caller keeps the strings alive while the record is used.
void select_custom_quotes(QuotingOptions *options, const char *open_quote, const char *close_quote);

// ---- Engine ----------------------------------------------------------------
// Renders arg into buffer, storing nothing at or beyond buffer_size; returns
// the length of the whole result, whatever buffer_size is. A NUL follows the
// result only when the result is shorter than buffer_size; with buffer_size 0
// the buffer (which may then be null) is not touched, so callers measure with
// 0 and fill a buffer of the length plus one. A result longer than
// SIZE_MAX - 1 bytes, which no buffer could hold with its NUL, gives SIZE_MAX
// (the length saturates, it never wraps). Aborts, before storing
// anything, for a style outside 0..10 and for STYLE_CUSTOM with a null
// open_quote or close_quote. Allocates nothing, keeps no state, leaves errno
// to its callers.
size_t render_quoted(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                     QuoteStyle style, int flags, const uint32_t *extra_quoted,
                     const char *open_quote, const char *close_quote);

// The quotation mark the LC_CTYPE character set can show: the opening one
// when message_id starts with a grave accent, else the closing one. Typographic
// single marks for "UTF-8" and "GB18030" (ASCII letters in either case), else
// "\"" for STYLE_CLOCALE and "'" for every other style. Never null; constant.
const char *locale_quote_mark(const char *message_id, QuoteStyle style);

// ---- Front ends ------------------------------------------------------------
// render_quoted with the record's fields, its flags unchanged.
size_t quote_into_buffer(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                         const QuotingOptions *options);
// Fresh heap strings that the caller frees. A result of SIZE_MAX (see
// render_quoted) ends the process with "memory exhausted", as does a failed
// allocation. Without length_out, NUL bytes of
// the argument are dropped or escaped; with it, the full length is stored.
char *quote_allocated_with_length(const char *arg, size_t arg_size, size_t *length_out,
                                  const QuotingOptions *options);
char *quote_allocated(const char *arg, size_t arg_size, const QuotingOptions *options);

// Slot front ends: the result lives in the library's numbered slot (0 to
// 2147483646) until that slot is used again or the slots are freed; the
// caller never frees it. Slot results have NUL bytes of the argument dropped
// or escaped. Slot 0 needs no heap memory for results below 256 bytes.
// default: common_quoting_options itself. styled: a record holding only the
// style (aborts for STYLE_CUSTOM). extra_byte and colon: a copy of the default
// with the byte (':') added to extra_quoted. custom: a copy of the default
// switched to STYLE_CUSTOM (aborts on a null string). message:
// message_quoting_options. Without a slot argument the slot is 0.
char *quote_default_slot(int slot, const char *arg);
char *quote_default_slot_len(int slot, const char *arg, size_t arg_size);
char *quote_default(const char *arg);
char *quote_default_len(const char *arg, size_t arg_size);
char *quote_styled_slot(int slot, QuoteStyle style, const char *arg);
char *quote_styled_slot_len(int slot, QuoteStyle style, const char *arg, size_t arg_size);
char *quote_styled(QuoteStyle style, const char *arg);
char *quote_styled_len(QuoteStyle style, const char *arg, size_t arg_size);
char *quote_extra_byte_len(const char *arg, size_t arg_size, char byte);
char *quote_extra_byte(const char *arg, char byte);
char *quote_colon(const char *arg);
char *quote_colon_len(const char *arg, size_t arg_size);
char *quote_styled_colon_slot(int slot, QuoteStyle style, const char *arg);
char *quote_custom_slot_len(int slot, const char *open_quote, const char *close_quote,
                            const char *arg, size_t arg_size);
char *quote_custom_slot(int slot, const char *open_quote, const char *close_quote, const char *arg);
char *quote_custom(const char *open_quote, const char *close_quote, const char *arg);
char *quote_custom_len(const char *open_quote, const char *close_quote, const char *arg,
                       size_t arg_size);
char *quote_message_slot_len(int slot, const char *arg, size_t arg_size);
char *quote_message_len(const char *arg, size_t arg_size);
char *quote_message_slot(int slot, const char *arg);
char *quote_message(const char *arg);

// Frees every slot buffer and returns the store to its initial state; every
// pointer a slot front end returned before becomes invalid.
void free_quote_slots();

#endif
