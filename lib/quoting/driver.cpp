// The quoting engine's driver: render_quoted, its passes and their set-up,
// and the scan that hands each character to a run or to its class rule.
#include "quoting.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "quoting/runs.h"
#include "quoting_internal.h"

// A call renders the argument in one or more passes over it. A pass that
// leaves its quotes out starts over with them at the first byte that needs
// them; a shell pass that meets a single quote while every character so far
// is double-quote safe stops storing there and counts on, to learn whether
// the STYLE_C form would do instead, and then either renders that form or, at
// the first character that rules it out, runs once more to store the shell
// form. So a call makes at most three passes, and needs no memory of its own.
// A bare shell pass's start-over keeps its scan: the quoted pass goes on
// where the bare one stopped, with its opening and the bytes before there.
// And where the STYLE_C pass would copy the whole argument between its
// quotes in one run, the counting pass writes that form itself.
//
// The class rules below decide every byte. The accelerators after them only
// copy or look up, in runs, what the rules give for a byte in a kind of pass;
// their tables are made by running the rules on each byte value.

namespace quoting_engine {
namespace {

// The marks of STYLE_LOCALE and STYLE_CLOCALE, looked up once and kept for
// as long as nothing that the lookups depend on has changed.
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

// The lookups leave errno as they found it: a call that finds its marks
// kept then has no errno to save (render_keeping_errno). Out of line, as
// they are seldom made.
[[gnu::noinline]] QuoteMarks look_up_quote_marks_keeping_errno(QuoteStyle style) {
  int saved_errno = errno;
  QuoteMarks marks = look_up_quote_marks(style);
  errno = saved_errno;
  return marks;
}

[[gnu::noinline]] void record_catalogue_context_keeping_errno(CatalogueContext &context) {
  int saved_errno = errno;
  record_catalogue_context(context);
  errno = saved_errno;
}

// Inline, as every pass of a locale style asks: the kept marks are then read
// straight into the pass's set-up.
inline QuoteMarks kept_or_fresh_quote_marks(KeptQuoteMarks &kept, QuoteStyle style) {
  if (!catalogue_context_holds(kept.context)) {
    record_catalogue_context_keeping_errno(kept.context);
    kept.known[0] = kept.known[1] = false;
  }
  int index = style == STYLE_CLOCALE;
  if (!kept.known[index]) {
    kept.marks[index] = look_up_quote_marks_keeping_errno(style);
    kept.known[index] = true;
  }
  return kept.marks[index];
}

// The marks of the locale style, leaving errno as it found it.
inline QuoteMarks locale_quote_marks(QuoteStyle style) {
  if (__atomic_exchange_n(&kept_quote_marks_in_use, 1, __ATOMIC_ACQUIRE) != 0)
    return look_up_quote_marks_keeping_errno(style);
  QuoteMarks marks = kept_or_fresh_quote_marks(kept_quote_marks, style);
  __atomic_store_n(&kept_quote_marks_in_use, 0, __ATOMIC_RELEASE);
  return marks;
}

// False when the pass has to start over. Out of line, so that the scan
// around the runs stays small.
[[gnu::noinline]] bool render_character(AcceleratedPass &pass, unsigned char c) {
  Effect effect = character_effect(pass, c);
  // A character that the pass starts over at is the next pass's to take.
  if (effect.pass != PassEffect::start_over)
    pass.run.took_other_characters = true;
  return apply_and_follow(pass, effect);
}

enum class ScanEnd { complete, start_over, store_again };

// Runs over the whole argument. Counting ahead ends at the first character
// that rules the STYLE_C form out: the run has learnt what it counts for.
ScanEnd scan(AcceleratedPass &pass) {
  while (!at_end(pass)) {
    if (pass.run.counting == Counting::ahead && !pass.run.all_double_quote_safe)
      return ScanEnd::store_again;
    unsigned char c = static_cast<unsigned char>(pass.arg[pass.run.i]);
    if (take_accelerated_run(pass, c))
      continue;
    if (starts_over_at(pass, c) || !render_character(pass, c))
      return ScanEnd::start_over;
  }
  return ScanEnd::complete;
}

// The marks that the style fixes, where it does.
constexpr QuoteMarks fixed_marks(unsigned char mark_offset, size_t mark_len) {
  const char *mark = one_byte_marks + mark_offset;
  return {mark, mark, mark_len, mark_len};
}

// The opening and end quote of a pass in the style.
QuoteMarks marks_of_pass(const StylePassSetup &entry, QuoteStyle style, const char *open_quote,
                         const char *close_quote) {
  if (entry.marks < Marks::locale)
    return fixed_marks(entry.mark_offset, entry.mark_len);
  if (entry.marks == Marks::locale)
    return locale_quote_marks(style);
  // A custom record without its strings is the caller's error.
  if (!open_quote || !close_quote)
    abort();
  return {open_quote, close_quote, strlen(open_quote), strlen(close_quote)};
}

// The style's part of a pass's set-up: effective style, escapes, quotes;
// the marks are the ones given, where the call has looked them up already.
void set_up_style(PassSetup &setup, QuoteStyle style, const char *open_quote,
                  const char *close_quote, const QuoteMarks *known_marks) {
  if (static_cast<uint32_t>(style) >= static_cast<uint32_t>(style_count))
    abort();
  const StylePassSetup &entry = style_pass_setups.of[style][(setup.flags & QUOTE_ELIDE_OUTER) != 0];
  // One copy of the whole record: this runs at the start of every pass.
  __builtin_memcpy(static_cast<StyleSetup *>(&setup), &entry.setup, sizeof(StyleSetup));
  QuoteMarks marks =
      known_marks ? *known_marks : marks_of_pass(entry, style, open_quote, close_quote);
  setup.opening = marks.opening;
  setup.end_quote = marks.end_quote;
  setup.opening_len = marks.opening_len;
  setup.end_quote_len = marks.end_quote_len;
}

// The row of hidden_byte_table of every set-up that a pass can have, by
// style, flags and whether it has an end quote, found by the compiler: a
// pass looks its row up in place of working its key out.
struct HiddenRowIndices {
  unsigned char of[STYLE_CUSTOM + 1][8][2];
};

constexpr HiddenRowIndices make_hidden_row_indices() {
  HiddenRowIndices indices{};
  for (int style = 0; style < style_count; ++style)
    for (int flags = 0; flags < 8; ++flags)
      for (int end_quote = 0; end_quote < 2; ++end_quote)
        indices.of[style][flags][end_quote] = static_cast<unsigned char>(
            index_of(hidden_byte_key(pass_setup_of(style, flags, end_quote != 0))));
  return indices;
}

constexpr HiddenRowIndices hidden_row_indices = make_hidden_row_indices();
static_assert(QUOTE_ELIDE_NUL < 8 && QUOTE_ELIDE_OUTER < 8 && QUOTE_SPLIT_TRIGRAPHS < 8);

// ---- A start-over that keeps its scan ------------------------------------
//
// A bare shell pass starts over with its quotes at the first character that
// needs them. Where every byte before it went by the bare pass's runs of
// plain bytes, the quoted pass would have copied each of them too, as a byte
// that is double-quote safe: so it goes on from there, with its opening and
// those bytes written, in the state that it starts in.
static_assert(
    [] {
      for (unsigned byte = 0; byte < 256; ++byte)
        if (derived.plain[KIND_SHELL_BARE].of[byte] && !derived.plain[KIND_SHELL_QUOTED].of[byte])
          return false;
      return true;
    }(),
    "a byte that a bare shell pass copies is not copied by the quoted pass after it");

// ---- The STYLE_C form, copied ----------------------------------------------
//
// A quoted shell pass that has counted to the end with every character
// double-quote safe gives way to STYLE_C. Where that pass would copy the whole
// argument in one run of plain bytes (below), the counting pass writes the
// form itself: the quotes of STYLE_C around the argument. For a name; a
// longer argument goes to the STYLE_C pass and its steps.
inline constexpr size_t c_form_copied_at_most = 256;

// The STYLE_C pass's set-up without QUOTE_ELIDE_OUTER (a quoted shell pass
// has none) and with no extra_quoted: its quotes are one double quote each,
// which its runs take out of KIND_ESCAPING's plain bytes.
inline constexpr const StylePassSetup &c_form_setup = style_pass_setups.of[STYLE_C][0];
static_assert(c_form_setup.marks == Marks::double_quote && c_form_setup.mark_len == 1 &&
              one_byte_marks[c_form_setup.mark_offset] == '"' && c_form_setup.setup.use_escapes &&
              !c_form_setup.setup.shell_mode && !c_form_setup.setup.omit_outer);
inline constexpr const PlainBytes &c_form_plain = escaping_but_double_quote;

// Every byte that the runs of a bare or a quoted shell pass copy, and the
// single quote, are plain in that table: so where the shell passes took
// every character by those runs and the quotes' constant effects (no other
// character, RunState::took_other_characters), the STYLE_C pass would copy
// the whole argument in one run. Checked class by class, so that the
// message names the rule whose byte breaks it; and over the class table.
template <ByteClass byte_class> constexpr bool shell_copies_plain_in_c_form() {
  for (unsigned byte = 0; byte < 256; ++byte)
    if (byte_classes.of[byte] == byte_class &&
        (derived.plain[KIND_SHELL_BARE].of[byte] || derived.plain[KIND_SHELL_QUOTED].of[byte] ||
         byte == '\'') &&
        !c_form_plain.of[byte])
      return false;
  return true;
}

template <ByteClass byte_class>
inline constexpr bool c_form_takes = shell_copies_plain_in_c_form<byte_class>();

template <size_t... classes>
constexpr bool c_form_takes_every_class(std::index_sequence<classes...>) {
  return (c_form_takes<static_cast<ByteClass>(classes)> && ...);
}

static_assert(c_form_takes<CLASS_NUL>,
              "rule_nul: a byte that a shell pass copies is not plain in the STYLE_C pass");
static_assert(c_form_takes<CLASS_ALERT> && c_form_takes<CLASS_BACKSPACE> &&
                  c_form_takes<CLASS_VERTICAL_TAB> && c_form_takes<CLASS_FORM_FEED>,
              "rule_c_control: a byte that a shell pass copies is not plain in the STYLE_C pass");
static_assert(c_form_takes<CLASS_TAB> && c_form_takes<CLASS_NEWLINE> &&
                  c_form_takes<CLASS_CARRIAGE_RETURN>,
              "rule_word_break: a byte that a shell pass copies is not plain in the STYLE_C pass");
static_assert(c_form_takes<CLASS_BACKSLASH>,
              "rule_backslash: a byte that a shell pass copies is not plain in the STYLE_C pass");
static_assert(
    c_form_takes<CLASS_QUESTION_MARK>,
    "rule_question_mark: a byte that a shell pass copies is not plain in the STYLE_C pass");
static_assert(c_form_takes<CLASS_SINGLE_QUOTE>,
              "rule_single_quote: the single quote, which a quoted shell pass applies by its "
              "constant effect, is not plain in the STYLE_C pass");
static_assert(c_form_takes<CLASS_BLANK>,
              "rule_blank: a byte that a shell pass copies is not plain in the STYLE_C pass");
static_assert(c_form_takes<CLASS_WORD_START>,
              "rule_word_start: a byte that a shell pass copies is not plain in the STYLE_C pass");
static_assert(c_form_takes<CLASS_BRACE>,
              "rule_brace: a byte that a shell pass copies is not plain in the STYLE_C pass");
static_assert(
    c_form_takes<CLASS_SHELL_SPECIAL> && c_form_takes<CLASS_SPECIAL_TRIGRAPH_END>,
    "rule_shell_special: a byte that a shell pass copies is not plain in the STYLE_C pass");
static_assert(c_form_takes<CLASS_PLAIN> && c_form_takes<CLASS_PLAIN_TRIGRAPH_END> &&
                  c_form_takes<CLASS_DIGIT>,
              "rule_plain: a byte that a shell pass copies is not plain in the STYLE_C pass");
static_assert(c_form_takes<CLASS_OTHER>,
              "rule_other: a byte that a shell pass copies is not plain in the STYLE_C pass");
static_assert(c_form_takes_every_class(std::make_index_sequence<class_count>{}),
              "a byte that a shell pass copies is not plain in the STYLE_C pass");

// True when the form is written; else the STYLE_C pass renders it. The scan
// has read the whole argument, so its length is where it stopped.
[[gnu::noinline]] bool write_c_form_copied(AcceleratedPass &pass) {
  const size_t length = pass.run.i;
  if ((pass.setup.flags & (QUOTE_SPLIT_TRIGRAPHS | QUOTE_BY_RULES_ALONE)) != 0 ||
      length > c_form_copied_at_most)
    return false;
  if (pass.run.took_other_characters)
    return false;
  OutputSink &out = pass.out;
  const char quote = one_byte_marks[c_form_setup.mark_offset];
  // The quotes, the bytes and the NUL: where they fit, stored at once.
  if (out.saved_limit > length + 2) {
    char *const buffer = out.buffer;
    buffer[0] = quote;
    __builtin_memcpy(buffer + 1, pass.arg, length);
    buffer[length + 1] = quote;
    buffer[length + 2] = '\0';
    out.result_len = length + 2;
    return true;
  }
  out.result_len = 0;
  out.store_limit = out.saved_limit;
  write_text(pass, &quote, 1);
  emit_run(pass, pass.arg, length);
  write_text(pass, &quote, 1);
  if (out.result_len < out.store_limit)
    out.buffer[out.result_len] = '\0';
  return true;
}

// What the call asks of its passes; a start-over changes it.
struct CallRequest {
  QuoteStyle style;
  int flags;
  const uint32_t *extra_quoted;
  const char *open_quote, *close_quote;
  char *buffer;
  size_t buffer_size;
  // The marks of the style, where the call has looked them up for its first
  // run (see render_quoted): for the first pass alone.
  const QuoteMarks *known_marks;
};

// The argument is searched for the end quote, which is then escaped.
static constexpr bool checks_end_quote(const StyleSetup &setup, size_t end_quote_len) {
  return (setup.use_escapes & !setup.shell_mode) & (end_quote_len != 0);
}

PassSetup set_up_pass(const CallRequest &call) {
  PassSetup setup;
  setup.flags = call.flags;
  setup.extra_quoted = call.extra_quoted;
  set_up_style(setup, call.style, call.open_quote, call.close_quote, call.known_marks);
  // Without branches: this runs at the start of every pass.
  setup.check_end_quote = checks_end_quote(setup, setup.end_quote_len);
  // The key reads the style's set-up, the three flags and the end quote's
  // presence: the set-up of pass_setup_of, as the driver makes it.
  setup.hidden_bytes_row =
      hidden_byte_table
          .of[hidden_row_indices.of[call.style][call.flags & 7][setup.end_quote_len != 0]];
  return setup;
}

// Starts a pass's scan state.
constexpr void begin_pass(RunState &run) {
  run.counting = Counting::not_begun;
  run.saw_single_quote = false;
  run.all_double_quote_safe = true;
}

// Where the next pass starts: at the start of the argument, or where the
// bare shell pass before it started over (a start-over that keeps its scan).
void start_at_beginning(RunState &run) {
  run.i = 0;
  run.took_other_characters = false;
}

// Starts a run over the argument, from where the pass begins: the start, or
// where the bare shell pass before it started over, whose bytes before that
// place go after the opening.
void begin_run(AcceleratedPass &pass) {
  RunState &run = pass.run;
  pass.out.result_len = 0;
  run.in_dollar_segment = false;
  start_accelerators(pass);
  // The styles without quotes have an empty opening and end quote.
  if (!pass.setup.omit_outer && pass.setup.opening_len != 0) {
    write_text(pass, pass.setup.opening, pass.setup.opening_len);
    if (run.i != 0)
      copy_bytes<CopiedBytes::few>(pass, pass.arg, run.i);
  }
}

// What the call has read of the argument before its first pass: the pass
// goes on from `end` (0: from the start), its first run copied. In a quoted
// shell pass, `single_quotes` of those bytes are single quotes, the first at
// `first_single_quote`; the others are the pass's plain bytes.
struct FirstRead {
  size_t end;
  size_t single_quotes;
  size_t first_single_quote;
};

// What a single quote adds to the result in KIND_SHELL_QUOTED beyond its own
// byte: counted alone, once counting ahead has begun at the first.
inline constexpr Effect quoted_single_quote = counting_quote_effect.effect;
static_assert(quoted_single_quote.consumed == 1 && !quoted_single_quote.copied_as_octal &&
              quoted_single_quote.segment != SegmentEffect::open &&
              quoted_single_quote.double_quote_safe &&
              quoted_single_quote.pass == PassEffect::may_count_ahead &&
              quoted_single_quote.text_len + quoted_single_quote.copied >= 1);
inline constexpr size_t single_quote_adds =
    quoted_single_quote.text_len + quoted_single_quote.copied - 1;
// The runs apply that effect to every single quote of the kind (see
// take_accelerated_run), none other.
static_assert(!derived.single_quote_known[KIND_SHELL_QUOTED]);

// Has the pass begin with what the call read (FirstRead): its first run
// copied, and in a quoted shell pass the single quotes among it applied.
void take_first_read(AcceleratedPass &pass, const FirstRead &read) {
  if (read.single_quotes != 0) {
    copy_unchanged_to(pass, read.first_single_quote);
    apply_and_follow(pass, quoted_single_quote);
  }
  copy_unchanged_to(pass, read.end);
  // The later quotes went as one byte each: after the first the pass stores
  // nothing (counting ahead, or a buffer of 0 bytes), so only their count
  // is left to add.
  if (read.single_quotes > 1) {
    size_t more;
    if (__builtin_mul_overflow(read.single_quotes - 1, single_quote_adds, &more))
      more = SIZE_MAX;
    pass.out.result_len = add_saturated(pass.out.result_len, more);
  }
}

enum class PassEnd { finished, start_over, c_form };

// read: what the call read of the argument before the pass (see
// render_quoted); its end is 0 where it read nothing.
PassEnd run_pass(AcceleratedPass &pass, FirstRead read) {
  const PassSetup &setup = pass.setup;
  RunState &run = pass.run;
  OutputSink &out = pass.out;
  for (;;) {
    begin_run(pass);
    if (read.end != 0) {
      take_first_read(pass, read);
      read.end = 0;
    }
    ScanEnd end = scan(pass);
    if (end == ScanEnd::start_over)
      return PassEnd::start_over;
    if (end == ScanEnd::complete) {
      if (out.result_len == 0 && setup.shell_mode && setup.omit_outer)
        return PassEnd::start_over;
      if (!(setup.shell_mode && !setup.omit_outer && run.saw_single_quote))
        break;
      if (run.all_double_quote_safe)
        return PassEnd::c_form;
      if (run.counting != Counting::ahead)
        break;
    }
    // Counting ahead has ruled the STYLE_C form out: store the shell form.
    run.i = 0;
    out.store_limit = out.saved_limit;
    run.counting = Counting::storing_again;
  }
  if (!setup.omit_outer && setup.end_quote_len != 0)
    write_text(pass, setup.end_quote, setup.end_quote_len);
  if (out.result_len < out.store_limit)
    out.buffer[out.result_len] = '\0';
  return PassEnd::finished;
}

// ---- A call's first run, found before its pass is set up ----------------
//
// Where the style and the flags decide the first pass's set-up with no help
// from the caller's set, the pass begins in a kind whose plain bytes the
// compiler knows: a name of those bytes alone is then the whole result,
// between the quotes, and is stored without a pass. Elsewhere the pass
// begins with the run found, which it copies without reading it again.

// What the call knows of its first run in a style, with QUOTE_ELIDE_OUTER
// and without, found by the compiler from the pass's set-up.
// Sixteen bytes, so that the call finds its entry by a shift.
struct alignas(16) FirstRunEntry {
  // KIND_COUNT where the locale's reading decides it, and in STYLE_CUSTOM.
  PassKind kind;
  bool quoted; // writes its opening and end quote
  // An empty result starts over with the quotes (a bare shell pass).
  bool empty_starts_over;
  bool extra_counts;
  // The end quote is checked, where there is one (checks_end_quote).
  bool escapes_outside_shell;
  bool locale_marks;
  // With the style's fixed marks: the first byte of the end quote where the
  // pass checks it (else 0), the table of the run (first_run_table), the
  // bytes that the quotes add, and the mark.
  char checked_end_quote;
  unsigned char table, fixed_quotes;
  char fixed_mark;
  // A shell pass, bare or quoted: the call reads on past its first run
  // (read_shell_name), and the style of the quoted pass.
  bool shell;
  unsigned char quoted_style;
};

// The tables that a first run may take, by FirstRunEntry::table: a kind's,
// or KIND_ESCAPING's less an end quote of '"' or '\''.
constexpr const PlainBytes &first_run_table(unsigned char table) {
  if (table < KIND_COUNT)
    return derived.plain[table];
  return table == KIND_COUNT ? escaping_but_double_quote : escaping_but_single_quote;
}

constexpr unsigned char first_run_table_of(PassKind kind, char checked_end_quote) {
  if (checked_end_quote == '"')
    return KIND_COUNT;
  if (checked_end_quote == '\'')
    return KIND_COUNT + 1;
  return kind;
}

struct FirstRunEntries {
  FirstRunEntry of[STYLE_CUSTOM + 1][2];
};

constexpr FirstRunEntries make_first_run_entries() {
  FirstRunEntries entries{};
  for (int style = 0; style < style_count; ++style)
    for (int elide_outer = 0; elide_outer < 2; ++elide_outer) {
      const StylePassSetup &setup = style_pass_setups.of[style][elide_outer];
      FirstRunEntry &entry = entries.of[style][elide_outer];
      RunState run{};
      begin_pass(run);
      entry.kind = setup.marks == Marks::custom
                       ? KIND_COUNT
                       : kind_of_set_up(
                             pass_setup_of(style, elide_outer ? QUOTE_ELIDE_OUTER : 0, true), run);
      entry.quoted = !setup.setup.omit_outer;
      entry.empty_starts_over = setup.setup.shell_mode && setup.setup.omit_outer;
      entry.extra_counts = setup.setup.extra_counts;
      entry.escapes_outside_shell = checks_end_quote(setup.setup, 1);
      entry.locale_marks = setup.marks == Marks::locale;
      entry.checked_end_quote = !entry.locale_marks && checks_end_quote(setup.setup, setup.mark_len)
                                    ? one_byte_marks[setup.mark_offset]
                                    : '\0';
      entry.table = first_run_table_of(entry.kind, entry.checked_end_quote);
      entry.fixed_quotes = entry.quoted ? static_cast<unsigned char>(2 * setup.mark_len) : 0;
      entry.fixed_mark = one_byte_marks[setup.mark_offset];
      entry.shell = entry.kind == KIND_SHELL_BARE || entry.kind == KIND_SHELL_QUOTED;
      entry.quoted_style = static_cast<unsigned char>(
          entry.kind == KIND_SHELL_BARE ? style_after_start_over(pass_setup_of(
                                              style, elide_outer ? QUOTE_ELIDE_OUTER : 0, true))
                                        : style);
    }
  return entries;
}

constexpr FirstRunEntries first_run_entries = make_first_run_entries();

// Each fixed end quote that a first run checks has its table: the pass's.
static_assert([] {
  for (const auto &style : first_run_entries.of)
    for (const FirstRunEntry &entry : style)
      if (entry.kind != KIND_COUNT && !entry.locale_marks &&
          &first_run_table(entry.table) !=
              (entry.checked_end_quote
                   ? table_less_end_quote(entry.kind,
                                          static_cast<unsigned char>(entry.checked_end_quote))
                   : &derived.plain[entry.kind]))
        return false;
  return true;
}());

// The flags that leave the first run as the compiler has it: no trigraph
// rule, and none of the engine's own.
constexpr int first_run_flags = QUOTE_ELIDE_NUL | QUOTE_ELIDE_OUTER;

// A measured argument whose first run the call looks for: a name. A longer
// one goes to the passes, whose runs take it in steps.
constexpr size_t measured_first_run_at_most = 256;

// The end of the run of plain bytes at `from` of an argument unmeasured
// (arg_size SIZE_MAX: its NUL ends every run) or measured.
template <bool measured>
[[gnu::always_inline]] inline size_t first_run_end(const PlainBytes &plain, const char *arg,
                                                   size_t arg_size, size_t from) {
  if (!measured)
    return from + unmeasured_run_end(plain, arg + from);
  return run_end_in(plain.of, reinterpret_cast<const unsigned char *>(arg), from, arg_size);
}

// Whether the argument ends at `at`.
template <bool measured>
[[gnu::always_inline]] inline bool ends_at(const char *arg, size_t arg_size, size_t at) {
  return !measured ? arg[at] == '\0' : at == arg_size;
}

// Stores a mark. Most are one byte, and the locale's are mostly a
// character of two or three: those are stored as two pairs of bytes that
// overlap where it has three, reading and storing nothing outside it.
[[gnu::always_inline]] inline char *put_mark(char *out, const char *mark, size_t length) {
  if (length == 1) {
    *out = mark[0];
    return out + 1;
  }
  if (length - 2 <= 2) {
    char head[2], tail[2];
    __builtin_memcpy(head, mark, 2);
    __builtin_memcpy(tail, mark + length - 2, 2);
    __builtin_memcpy(out, head, 2);
    __builtin_memcpy(out + length - 2, tail, 2);
    return out + length;
  }
  // A byte at a time: with a call of memcpy here, the calls of every style,
  // which inline this, took six instructions more.
  for (size_t k = 0; k < length; ++k)
    out[k] = mark[k];
  return out + length;
}

// Finds where the first run of plain bytes of an unmeasured argument ends,
// in the pass that the entry and the locale's marks set up; true where it
// is the whole argument and the result, stored, fits: result is then its
// length.
template <bool measured>
[[gnu::always_inline]] inline bool
store_whole_locale_first_run(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                             const FirstRunEntry &entry, const QuoteMarks &marks, size_t &end,
                             size_t &result) {
  // As choose_accelerators chooses for the pass.
  const char checked =
      entry.escapes_outside_shell && marks.end_quote_len != 0 ? marks.end_quote[0] : '\0';
  const PlainBytes *plain = &derived.plain[entry.kind];
  if (checked) {
    plain = table_less_end_quote(entry.kind, static_cast<unsigned char>(checked));
    if (plain == nullptr)
      return false;
  }
  end = first_run_end<measured>(*plain, arg, arg_size, 0);
  if (!ends_at<measured>(arg, arg_size, end) || (end == 0 && entry.empty_starts_over))
    return false;
  const size_t quotes = entry.quoted ? marks.opening_len + marks.end_quote_len : 0;
  if (end >= buffer_size || buffer_size - end <= quotes)
    return false;
  char *out = buffer;
  if (entry.quoted)
    out = put_mark(out, marks.opening, marks.opening_len);
  __builtin_memcpy(out, arg, end);
  out += end;
  if (entry.quoted)
    out = put_mark(out, marks.end_quote, marks.end_quote_len);
  *out = '\0';
  result = end + quotes;
  return true;
}

// ---- A shell name, read on past its first run ----------------------------
//
// A shell pass's first run may end where the quoted pass's would go on: at a
// byte that starts every bare pass over, whatever stands around it, or at a
// single quote of the quoted pass, whose effect is a constant. The call
// reads on, by the quoted pass's runs, up to the argument's end, where the
// result is the argument between single quotes or, after a single quote, in
// the STYLE_C form; or up to a byte that those runs and quotes do not take,
// where the quoted pass begins with what was read (FirstRead) and goes on.

// The bytes of one character that start a bare shell pass over in every
// set-up of its kind and every reading, first or inside, reading nothing
// after them: the quoted pass takes over there.
struct BareStartsOver {
  bool of[128];
};

constexpr BareStartsOver derive_bare_starts_over() {
  BareStartsOver table{};
  const PassKindTraits traits = make_pass_kind_traits(KIND_SHELL_BARE);
  for (unsigned byte = 1; byte < 128; ++byte) {
    const char first[] = {static_cast<char>(byte)}, inside[] = {'x', static_cast<char>(byte)};
    bool always = true;
    for (int s = 0; s < traits.setup_count; ++s)
      for (const CharacterReading &reading : readings_of_length(1).of)
        for (const Effect &effect : {probe_effect(traits, traits.setups[s], first, 1, 0, reading),
                                     probe_effect(traits, traits.setups[s], inside, 2, 1, reading)})
          always = always && effect.pass == PassEffect::start_over &&
                   (effect.reads & (READS_NEXT | READS_WHOLE_ARGUMENT)) == 0 &&
                   effect.reads_ahead == 0;
    table.of[byte] = always;
  }
  return table;
}

constexpr BareStartsOver bare_starts_over = derive_bare_starts_over();
static_assert(bare_starts_over.of[static_cast<unsigned char>('\'')] &&
                  bare_starts_over.of[static_cast<unsigned char>(' ')],
              "a bare shell pass no longer starts over at a single quote or a blank");

// Reads a shell name on from the end of its first run (the entry's kind is
// KIND_SHELL_BARE or KIND_SHELL_QUOTED). True where the result, stored,
// fits: result is its length. Else `read` says where the pass goes on, and
// `quoted` whether it is the quoted pass (a bare one started over).
template <bool measured>
[[gnu::always_inline]] inline bool read_shell_name(char *buffer, size_t buffer_size,
                                                   const char *arg, size_t arg_size,
                                                   const FirstRunEntry &entry, size_t end,
                                                   FirstRead &read, bool &quoted, size_t &result) {
  read = {end, 0, 0};
  quoted = entry.kind == KIND_SHELL_QUOTED;
  if (!quoted) {
    // An empty name starts over too.
    if (ends_at<measured>(arg, arg_size, end)
            ? end != 0
            : static_cast<unsigned char>(arg[end]) >= 128 ||
                  !bare_starts_over.of[static_cast<unsigned char>(arg[end])])
      return false;
    quoted = true;
  }
  const PlainBytes &plain = derived.plain[KIND_SHELL_QUOTED];
  size_t at = end;
  for (;;) {
    at = first_run_end<measured>(plain, arg, arg_size, at);
    if (ends_at<measured>(arg, arg_size, at) || arg[at] != '\'')
      break;
    if (read.single_quotes++ == 0)
      read.first_single_quote = at;
    ++at;
  }
  read.end = at;
  if (!ends_at<measured>(arg, arg_size, at) || at >= buffer_size || buffer_size - at <= 2)
    return false;
  // Every character went by the runs and the single quote's effect: with a
  // single quote the STYLE_C form is the result (see write_c_form_copied,
  // whose static_assert shows that the STYLE_C pass copies these bytes at
  // any length), else the argument between the quoted pass's quotes.
  const char quote =
      read.single_quotes != 0 ? one_byte_marks[c_form_setup.mark_offset] : entry.fixed_mark;
  buffer[0] = quote;
  __builtin_memcpy(buffer + 1, arg, at);
  buffer[at + 1] = quote;
  buffer[at + 2] = '\0';
  result = at + 2;
  return true;
}

// How the locale reads its characters, for every pass of the call: asked at
// the first byte that a run does not copy.
RunState begin_reading() {
  // All zero: the locale not asked, the reader not set up, the start of the
  // argument, and no field that a pass copies left without a value.
  return RunState{};
}

// The passes of a call, from what the call has read before them (read) on;
// the marks, where marks_known, are the style's, looked up for the first
// pass. Out of line, so that a call that stores its name at once never sets
// up the frame of a pass.
[[gnu::noinline]] size_t render_passes(char *const buffer, size_t buffer_size, const char *arg,
                                       size_t arg_size, QuoteStyle style, int flags,
                                       const uint32_t *extra_quoted, const char *open_quote,
                                       const char *close_quote, FirstRead read, bool marks_known,
                                       QuoteMarks marks) {
  CallRequest call = {style,       flags,  extra_quoted, open_quote,
                      close_quote, buffer, buffer_size,  marks_known ? &marks : nullptr};
  RunState run = begin_reading();
  for (;;) {
    AcceleratedPass pass([&call] { return set_up_pass(call); }, {buffer, 0, call.buffer_size, 0},
                         arg, arg_size, run);
    begin_pass(pass.run);
    PassEnd end = run_pass(pass, read);
    if (end == PassEnd::finished)
      return pass.out.result_len;
    read = {0, 0, 0};
    call.known_marks = nullptr;
    arg_size = pass.arg_size;
    run = pass.run;
    if (end == PassEnd::start_over) {
      // The quotes now protect what extra_quoted asked for. The style that
      // goes on has the same marks, which the pass has already found.
      call.style = style_after_start_over(pass.setup);
      call.flags &= ~QUOTE_ELIDE_OUTER;
      marks = {pass.setup.opening, pass.setup.end_quote, pass.setup.opening_len,
               pass.setup.end_quote_len};
      call.known_marks = &marks;
      // The quoted pass goes on where a bare shell pass stopped, if it
      // copied every byte before there by its runs of plain bytes.
      if (!(pass.setup.shell_mode && pass.setup.omit_outer && !by_rules_alone(pass) &&
            !run.took_other_characters))
        start_at_beginning(run);
    } else {
      if (write_c_form_copied(pass))
        return pass.out.result_len;
      // Every character reads the same between double quotes. In the shell
      // a backslash before a byte of extra_quoted would stay in the text,
      // so the set plays no part here either.
      call.style = STYLE_C;
      call.buffer_size = pass.out.saved_limit;
      start_at_beginning(run);
    }
    call.extra_quoted = nullptr;
  }
}

} // namespace
} // namespace quoting_engine

using namespace quoting_engine;

// Each pass has a set-up of its own, which nothing in it changes, and
// accelerators of its own; what the passes of a call share is carried from
// one to the next: the argument's length once measured, and how the locale
// reads; and from a bare shell pass that starts over, where it stopped. The
// call looks for its first run before it sets a pass up, where the compiler
// knows the kind of that run (first_run_entries): a name of plain bytes is
// stored then and there, and elsewhere the first pass begins with that run
// and the marks looked up for it. A shell name reads on past the start-over
// and its single quotes (read_shell_name), and the quoted pass, where one is
// needed, begins where the call stopped.
namespace {

// A call of render_quoted; with keep_errno, one that leaves errno as it found
// it, saved only where a lookup of the marks or a pass may change it.
template <bool keep_errno, bool measured>
[[gnu::always_inline]] inline size_t render_call(char *buffer, size_t buffer_size, const char *arg,
                                                 size_t arg_size, QuoteStyle style, int flags,
                                                 const uint32_t *extra_quoted,
                                                 const char *open_quote, const char *close_quote) {
  FirstRead read = {0, 0, 0};
  QuoteMarks marks = {};
  bool marks_known = false;
  if ((!measured || arg_size <= measured_first_run_at_most) && (flags & ~first_run_flags) == 0 &&
      static_cast<uint32_t>(style) < static_cast<uint32_t>(style_count)) {
    const FirstRunEntry &entry = first_run_entries.of[style][(flags & QUOTE_ELIDE_OUTER) != 0];
    if (entry.kind != KIND_COUNT &&
        !(extra_quoted && entry.extra_counts && extra_quoted_words(extra_quoted) != 0)) {
      if (!entry.locale_marks) {
        // The style's own marks: the entry knows all, and a pass finds them
        // again at no cost.
        const size_t end = first_run_end<measured>(first_run_table(entry.table), arg, arg_size, 0);
        if (ends_at<measured>(arg, arg_size, end) && !(end == 0 && entry.empty_starts_over) &&
            end < buffer_size && buffer_size - end > entry.fixed_quotes) {
          const char mark = entry.fixed_mark;
          char *out = buffer;
          if (entry.fixed_quotes)
            *out++ = mark;
          __builtin_memcpy(out, arg, end);
          out += end;
          if (entry.fixed_quotes)
            *out++ = mark;
          *out = '\0';
          return end + entry.fixed_quotes;
        }
        read.end = end;
        if (entry.shell) {
          bool quoted;
          size_t result;
          if (read_shell_name<measured>(buffer, buffer_size, arg, arg_size, entry, end, read,
                                        quoted, result))
            return result;
          // The bare pass would start over where the call read on.
          if (quoted && entry.kind == KIND_SHELL_BARE) {
            style = static_cast<QuoteStyle>(entry.quoted_style);
            flags &= ~QUOTE_ELIDE_OUTER;
            extra_quoted = nullptr;
          }
        }
      } else {
        marks = locale_quote_marks(style);
        size_t result;
        if (store_whole_locale_first_run<measured>(buffer, buffer_size, arg, arg_size, entry, marks,
                                                   read.end, result))
          return result;
        marks_known = true;
      }
    }
  }
  if (!keep_errno)
    return render_passes(buffer, buffer_size, arg, arg_size, style, flags, extra_quoted, open_quote,
                         close_quote, read, marks_known, marks);
  const int saved_errno = errno;
  const size_t result =
      render_passes(buffer, buffer_size, arg, arg_size, style, flags, extra_quoted, open_quote,
                    close_quote, read, marks_known, marks);
  errno = saved_errno;
  return result;
}

// A call, measured or not: a measured argument has a copy of its own of the
// first run's paths.
template <bool keep_errno>
[[gnu::always_inline]] inline size_t
render_measured_or_not(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                       QuoteStyle style, int flags, const uint32_t *extra_quoted,
                       const char *open_quote, const char *close_quote) {
  if (arg_size != SIZE_MAX)
    return render_call<keep_errno, true>(buffer, buffer_size, arg, arg_size, style, flags,
                                         extra_quoted, open_quote, close_quote);
  return render_call<keep_errno, false>(buffer, buffer_size, arg, arg_size, style, flags,
                                        extra_quoted, open_quote, close_quote);
}

} // namespace

size_t render_quoted(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                     QuoteStyle style, int flags, const uint32_t *extra_quoted,
                     const char *open_quote, const char *close_quote) {
  return render_measured_or_not<false>(buffer, buffer_size, arg, arg_size, style, flags,
                                       extra_quoted, open_quote, close_quote);
}

size_t render_keeping_errno(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                            QuoteStyle style, int flags, const uint32_t *extra_quoted,
                            const char *open_quote, const char *close_quote) {
  return render_measured_or_not<true>(buffer, buffer_size, arg, arg_size, style, flags,
                                      extra_quoted, open_quote, close_quote);
}

size_t render_record_keeping_errno(char *buffer, size_t buffer_size, const char *arg,
                                   size_t arg_size, const QuotingOptions *record) {
  return render_measured_or_not<true>(buffer, buffer_size, arg, arg_size, record->style,
                                      record->flags, record->extra_quoted, record->open_quote,
                                      record->close_quote);
}

size_t render_quoted_by_rules(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                              QuoteStyle style, int flags, const uint32_t *extra_quoted,
                              const char *open_quote, const char *close_quote) {
  return render_quoted(buffer, buffer_size, arg, arg_size, style, flags | QUOTE_BY_RULES_ALONE,
                       extra_quoted, open_quote, close_quote);
}
