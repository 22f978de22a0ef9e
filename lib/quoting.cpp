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
#include "localeinfo.h"
#include "localeinfo_internal.h"
#include "quoting/styles.h"
#include "quoting_internal.h"
#include "translation.h"

// ---- Options ---------------------------------------------------------------

QuotingOptions common_quoting_options;
// The null marks are never read in this record: for STYLE_LOCALE the engine looks the marks up
// through look_up_quote_marks.
QuotingOptions message_quoting_options = {STYLE_LOCALE, 0, {}, nullptr, nullptr};

// Entry k names the style in quoting_style_values[k], so both arrays must change together. The
// null pointer ends a walk over the names; STYLE_CUSTOM is left out because a name alone could not
// supply its two marks.
const char *const quoting_style_names[11] = {
    "literal", "shell",  "shell-always", "shell-escape", "shell-escape-always", "c", "c-maybe",
    "escape",  "locale", "clocale",      nullptr,
};

const QuoteStyle quoting_style_values[10] = {
    STYLE_LITERAL, STYLE_SHELL,   STYLE_SHELL_ALWAYS, STYLE_SHELL_ESCAPE, STYLE_SHELL_ESCAPE_ALWAYS,
    STYLE_C,       STYLE_C_MAYBE, STYLE_ESCAPE,       STYLE_LOCALE,       STYLE_CLOCALE,
};

namespace {

// Because null stands for the common record itself, not a copy, a setter called with null changes
// the default for every later call that reads it.
QuotingOptions *or_common(QuotingOptions *options) {
  return options ? options : &common_quoting_options;
}

const QuotingOptions *or_common(const QuotingOptions *options) {
  return options ? options : &common_quoting_options;
}

// The cast to unsigned char keeps bytes of 128 and above from giving a negative index. For ':'
// (58) this sets bit 26 of word 1.
void set_extra_quoted_bit(uint32_t *extra_quoted, char byte) {
  unsigned value = static_cast<unsigned char>(byte);
  extra_quoted[value / 32] |= uint32_t{1} << (value % 32);
}

} // namespace

// Copying may allocate and so disturb errno, which is put back afterwards. A null argument gives a
// snapshot of the common record that later changes to the default do not reach.
QuotingOptions *duplicate_quoting_options(const QuotingOptions *options) {
  int saved_errno = errno;
  void *copy = memdup_or_die(or_common(options), sizeof(QuotingOptions));
  errno = saved_errno;
  return static_cast<QuotingOptions *>(copy);
}

QuoteStyle read_quoting_style(const QuotingOptions *options) { return or_common(options)->style; }

// Only the style changes. Choosing STYLE_CUSTOM this way leaves the record's marks as they are,
// and rendering aborts if either is null; select_custom_quotes sets all three fields together.
void choose_quoting_style(QuotingOptions *options, QuoteStyle style) {
  or_common(options)->style = style;
}

int mark_extra_quoted(QuotingOptions *options, char byte, int enable) {
  unsigned value = static_cast<unsigned char>(byte);
  uint32_t &word = or_common(options)->extra_quoted[value / 32];
  unsigned shift = value % 32;
  int previous = (word >> shift) & 1;
  // The exclusive or flips the bit only where the old state differs from the wanted one: previous
  // 1 with enable 1 shifts in 0 and changes nothing, previous 1 with enable 0 shifts in 1 and
  // clears it. Only the lowest bit of enable counts, so 2 means off.
  word ^= static_cast<uint32_t>(previous ^ (enable & 1)) << shift;
  return previous;
}

// The whole flag word is replaced, not merged, so a caller adding one flag must combine it with
// the old ones itself. The returned value allows restoring them later.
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
  // The engine takes strlen of both marks. Checking here ends the process at the call that passed
  // the null, not at some later rendering. Empty strings are accepted.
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
  // Any other character set gets plain ASCII, where the opening and closing marks are the same
  // character.
  return style == STYLE_CLOCALE ? "\"" : "'";
}

const char *locale_quote_mark(const char *message_id, QuoteStyle style) {
  return charset_quote_mark(current_charset_name(), message_id, style);
}

// The catalogue ids of the locale styles' opening mark and end quote.
constexpr char opening_mark_id[] = "`";
constexpr char end_quote_mark_id[] = "'";

namespace quoting_engine {

// The pointers are compared, not the texts: getting message_id itself back counts as having no
// translation, and the mark then follows the character set. A translation at another address is
// used even if it reads the same, so the id must reach library_text and the comparison as one
// pointer.
const char *look_up_mark(const char *message_id, QuoteStyle style) {
  const char *translation = library_text(message_id);
  return translation == message_id ? locale_quote_mark(message_id, style) : translation;
}

// The lengths are in bytes, not characters: the UTF-8 fallback marks are 3 bytes each. The record
// only points to the marks and owns neither. This may change errno, which the driver's wrapper
// restores.
QuoteMarks look_up_quote_marks(QuoteStyle style) {
  QuoteMarks marks;
  marks.opening = look_up_mark(opening_mark_id, style);
  marks.end_quote = look_up_mark(end_quote_mark_id, style);
  marks.opening_len = strlen(marks.opening);
  marks.end_quote_len = strlen(marks.end_quote);
  return marks;
}

} // namespace quoting_engine

// ---- Front ends and result slots -------------------------------------------

namespace {

// capacity counts the bytes at text, including room for the NUL. A slot not used yet has capacity
// 0 and a null text; otherwise text is a heap block owned by the slot or, in slot 0 alone,
// initial_slot_buffer.
struct QuoteSlot {
  size_t capacity;
  char *text;
};

char initial_slot_buffer[256];
QuoteSlot initial_quote_slot = {sizeof initial_slot_buffer, initial_slot_buffer};
// The store starts as a vector of one static slot, so slot 0 works before anything is allocated.
// Both this vector and the buffer above must never be given to free.
QuoteSlot *quote_slots = &initial_quote_slot;
int quote_slot_count = 1;

void grow_slot_vector(int slot) {
  int old = quote_slot_count;
  ptrdiff_t count = old;
  // The least growth that makes slot a valid index: with 1 slot present, asking for slot 5 gives 5
  // - 1 + 1 = 5 more, so at least 6 in total.
  ptrdiff_t min_increment = static_cast<ptrdiff_t>(slot) - old + 1;
  QuoteSlot *grown;
  if (quote_slots == &initial_quote_slot) {
    // The static first vector cannot be reallocated, so a new block is requested and slot 0 is
    // copied into it by hand. Its text pointer moves along, which keeps earlier slot 0 results
    // valid.
    grown = static_cast<QuoteSlot *>(
        grow_array_bounded(nullptr, &count, min_increment, INT_MAX, sizeof(QuoteSlot)));
    grown[0] = initial_quote_slot;
  } else {
    grown = static_cast<QuoteSlot *>(
        grow_array_bounded(quote_slots, &count, min_increment, INT_MAX, sizeof(QuoteSlot)));
  }
  // Growth may add more slots than were asked for, and all the new ones must be cleared. Capacity
  // 0 makes the first use only measure, and the null text may be passed to free.
  for (ptrdiff_t k = old; k < count; ++k)
    grown[k] = QuoteSlot{0, nullptr};
  quote_slots = grown;
  quote_slot_count = static_cast<int>(count);
}

// The rendering that follows preserves errno only as it finds it, so a change made by the
// allocation here has to be undone first.
[[gnu::noinline]] void grow_slot_vector_keeping_errno(int slot) {
  int saved_errno = errno;
  grow_slot_vector(slot);
  errno = saved_errno;
}

// A result of SIZE_MAX bytes or more (the engine then returns SIZE_MAX) has
// no room in memory, NUL included: memory is exhausted before any allocation.
void refuse_unstorable_result(size_t needed) {
  // Callers add 1 for the NUL, and SIZE_MAX + 1 would wrap to 0.
  if (needed == SIZE_MAX)
    die_out_of_memory();
}

// What a slot call renders with: a record's fields, or a style alone.
struct SlotRequest {
  QuoteStyle style;
  int flags;
  const uint32_t *extra_quoted;
  const char *open_quote, *close_quote;
};

// The set and the marks are borrowed by pointer, so the record has to outlive the request. Null is
// not replaced by the default here.
SlotRequest request_of(const QuotingOptions *options) {
  return {options->style, options->flags, options->extra_quoted, options->open_quote,
          options->close_quote};
}

// A style alone: no flags, no extra bytes, no custom quotes.
SlotRequest styled_request(QuoteStyle style) {
  if (style == STYLE_CUSTOM)
    abort();
  return {style, 0, nullptr, nullptr, nullptr};
}

// Quotes into the slot's buffer, growing the buffer when the result does not
// fit. A slot result never holds a NUL before its end.
[[gnu::always_inline]] inline char *quote_into_slot(int slot, const char *arg, size_t arg_size,
                                                    const SlotRequest &request) {
  // A slot needs a count of slot + 1, which for INT_MAX would not fit an int; 2147483646 is
  // therefore the last usable slot.
  if (slot < 0 || slot == INT_MAX)
    abort();
  if (slot >= quote_slot_count)
    grow_slot_vector_keeping_errno(slot);
  // The reference is taken only after any growth, since growing can move the vector.
  QuoteSlot &target = quote_slots[slot];
  // Callers get a bare pointer without a length, so a NUL inside the result would cut it short.
  // The flag goes into a local, leaving the record's own flags alone.
  int flags = request.flags | QUOTE_ELIDE_NUL;
  // The first call keeps errno itself, where it may change it at all.
  size_t needed =
      render_keeping_errno(target.text, target.capacity, arg, arg_size, request.style, flags,
                           request.extra_quoted, request.open_quote, request.close_quote);
  // needed leaves out the NUL, so equality is already too small: 255 bytes fit the initial 256,
  // while 256 bytes lead to a new block of 257.
  if (needed >= target.capacity) {
    int saved_errno = errno;
    refuse_unstorable_result(needed);
    target.capacity = needed + 1;
    // The old text is released rather than resized, because the second rendering writes the whole
    // result again.
    if (target.text != initial_slot_buffer)
      free(target.text);
    target.text = static_cast<char *>(alloc_or_die(target.capacity));
    render_quoted(target.text, target.capacity, arg, arg_size, request.style, flags,
                  request.extra_quoted, request.open_quote, request.close_quote);
    errno = saved_errno;
  }
  return target.text;
}

char *quote_into_slot(int slot, const char *arg, size_t arg_size, const QuotingOptions *options) {
  return quote_into_slot(slot, arg, arg_size, request_of(options));
}

} // namespace

size_t quote_into_buffer(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                         const QuotingOptions *options) {
  return render_record_keeping_errno(buffer, buffer_size, arg, arg_size, or_common(options));
}

char *quote_allocated_with_length(const char *arg, size_t arg_size, size_t *length_out,
                                  const QuotingOptions *options) {
  const QuotingOptions *record = or_common(options);
  int saved_errno = errno;
  // Without length_out the caller can find the end only by the NUL, so NUL bytes of the argument
  // must not reach the result.
  int flags = record->flags | (length_out ? 0 : QUOTE_ELIDE_NUL);
  // The first rendering only measures. The second must get the same arguments and flags, or its
  // length could differ from the block's size.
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

// Slot 0 is shared by all front ends without a slot argument, so a result must be used or copied
// before the next such call, whatever its style.
char *quote_default(const char *arg) {
  return quote_into_slot(0, arg, SIZE_MAX, &common_quoting_options);
}

char *quote_default_len(const char *arg, size_t arg_size) {
  return quote_into_slot(0, arg, arg_size, &common_quoting_options);
}

char *quote_styled_slot(int slot, QuoteStyle style, const char *arg) {
  return quote_into_slot(slot, arg, SIZE_MAX, styled_request(style));
}

char *quote_styled_slot_len(int slot, QuoteStyle style, const char *arg, size_t arg_size) {
  return quote_into_slot(slot, arg, arg_size, styled_request(style));
}

char *quote_styled(QuoteStyle style, const char *arg) {
  return quote_into_slot(0, arg, SIZE_MAX, styled_request(style));
}

char *quote_styled_len(QuoteStyle style, const char *arg, size_t arg_size) {
  return quote_into_slot(0, arg, arg_size, styled_request(style));
}

char *quote_extra_byte_len(const char *arg, size_t arg_size, char byte) {
  // The default's fields, with a copy of its set alone holding the byte.
  SlotRequest request = request_of(&common_quoting_options);
  uint32_t extra_quoted[8];
  // All 32 bytes of the set are copied so that the added byte does not stay in the process-wide
  // default. The local array need only last until the rendering returns.
  memcpy(extra_quoted, common_quoting_options.extra_quoted, sizeof extra_quoted);
  set_extra_quoted_bit(extra_quoted, byte);
  request.extra_quoted = extra_quoted;
  return quote_into_slot(0, arg, arg_size, request);
}

char *quote_extra_byte(const char *arg, char byte) {
  return quote_extra_byte_len(arg, SIZE_MAX, byte);
}

char *quote_colon(const char *arg) { return quote_extra_byte_len(arg, SIZE_MAX, ':'); }

char *quote_colon_len(const char *arg, size_t arg_size) {
  return quote_extra_byte_len(arg, arg_size, ':');
}

// The set starts empty and holds ':' alone: unlike quote_colon, nothing of the default's flags or
// extra bytes applies. STYLE_CUSTOM aborts in styled_request.
char *quote_styled_colon_slot(int slot, QuoteStyle style, const char *arg) {
  SlotRequest request = styled_request(style);
  uint32_t extra_quoted[8] = {};
  set_extra_quoted_bit(extra_quoted, ':');
  request.extra_quoted = extra_quoted;
  return quote_into_slot(slot, arg, SIZE_MAX, request);
}

char *quote_custom_slot_len(int slot, const char *open_quote, const char *close_quote,
                            const char *arg, size_t arg_size) {
  // Working on a copy keeps the default's style and marks unchanged, while its flags and extra
  // bytes still apply.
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

// Message quoting reads its own record, so changing the default through a null options pointer
// does not alter it.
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
  // Slot 0 is left out of the loop because its text may be the static buffer. Slots never used
  // hold null, which free ignores.
  for (int slot = 1; slot < quote_slot_count; ++slot)
    free(quote_slots[slot].text);
  if (quote_slots[0].text != initial_slot_buffer) {
    free(quote_slots[0].text);
    // The static slot is reset even when the vector is on the heap: if slot 0 had outgrown its
    // buffer before the vector grew, the static slot still holds that old heap pointer.
    initial_quote_slot = QuoteSlot{sizeof initial_slot_buffer, initial_slot_buffer};
  }
  // The vector goes last, as the steps above still read its slots. A second call in a row finds
  // the initial state and frees nothing.
  if (quote_slots != &initial_quote_slot) {
    free(quote_slots);
    quote_slots = &initial_quote_slot;
  }
  quote_slot_count = 1;
}

// Counts the slots present, including spare ones from growth that no call has used.
int quote_slot_store_count() { return quote_slot_count; }

// The index is not checked: slot must be from 0 to quote_slot_store_count() - 1.
size_t quote_slot_store_capacity(int slot) { return quote_slots[slot].capacity; }

bool quote_slot_store_uses_initial_buffer() { return quote_slots[0].text == initial_slot_buffer; }
