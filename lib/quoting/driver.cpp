// The quoting engine's driver: render_quoted, its passes and their set-up,
// and the scan that hands each character to a run or to its class rule.
#include "quoting.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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

// Inline, as every pass of a locale style asks: the kept marks are then read
// straight into the pass's set-up.
inline QuoteMarks kept_or_fresh_quote_marks(KeptQuoteMarks &kept, QuoteStyle style) {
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

inline QuoteMarks locale_quote_marks(QuoteStyle style) {
  if (__atomic_exchange_n(&kept_quote_marks_in_use, 1, __ATOMIC_ACQUIRE) != 0)
    return look_up_quote_marks(style);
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

// The opening and end quote of a pass in the style.
QuoteMarks marks_of_pass(const StylePassSetup &entry, QuoteStyle style, const char *open_quote,
                         const char *close_quote) {
  if (entry.marks < Marks::locale) {
    const char *mark = one_byte_marks + entry.mark_offset;
    return {mark, mark, entry.mark_len, entry.mark_len};
  }
  if (entry.marks == Marks::locale)
    return locale_quote_marks(style);
  // A custom record without its strings is the caller's error.
  if (!open_quote || !close_quote)
    abort();
  return {open_quote, close_quote, strlen(open_quote), strlen(close_quote)};
}

// The style's part of a pass's set-up: effective style, escapes, quotes.
void set_up_style(PassSetup &setup, QuoteStyle style, const char *open_quote,
                  const char *close_quote) {
  if (static_cast<uint32_t>(style) >= static_cast<uint32_t>(style_count))
    abort();
  const StylePassSetup &entry = style_pass_setups.of[style][(setup.flags & QUOTE_ELIDE_OUTER) != 0];
  // One copy of the whole record: this runs at the start of every pass.
  __builtin_memcpy(static_cast<StyleSetup *>(&setup), &entry.setup, sizeof(StyleSetup));
  QuoteMarks marks = marks_of_pass(entry, style, open_quote, close_quote);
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
// the whole argument in one run.
static_assert(
    [] {
      for (unsigned byte = 0; byte < 256; ++byte)
        if ((derived.plain[KIND_SHELL_BARE].of[byte] || derived.plain[KIND_SHELL_QUOTED].of[byte] ||
             byte == '\'') &&
            !c_form_plain.of[byte])
          return false;
      return true;
    }(),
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
  size_t buffer_size;
};

PassSetup set_up_pass(const CallRequest &call) {
  PassSetup setup;
  setup.flags = call.flags;
  setup.extra_quoted = call.extra_quoted;
  set_up_style(setup, call.style, call.open_quote, call.close_quote);
  // Without branches: this runs at the start of every pass.
  bool escapes_outside_shell = setup.use_escapes & !setup.shell_mode;
  setup.check_end_quote = escapes_outside_shell & (setup.end_quote_len != 0);
  // The key reads the style's set-up, the three flags and the end quote's
  // presence: the set-up of pass_setup_of, as the driver makes it.
  setup.hidden_bytes_row =
      hidden_byte_table
          .of[hidden_row_indices.of[call.style][call.flags & 7][setup.end_quote_len != 0]];
  return setup;
}

// Starts a pass's scan state.
void begin_pass(RunState &run) {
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

enum class PassEnd { finished, start_over, c_form };

PassEnd run_pass(AcceleratedPass &pass) {
  const PassSetup &setup = pass.setup;
  RunState &run = pass.run;
  OutputSink &out = pass.out;
  for (;;) {
    begin_run(pass);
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

// How the locale reads its characters, for every pass of the call: asked at
// the first byte that a run does not copy.
RunState begin_reading() {
  // All zero: the locale not asked, the reader not set up, the start of the
  // argument, and no field that a pass copies left without a value.
  return RunState{};
}

} // namespace
} // namespace quoting_engine

using namespace quoting_engine;

// Each pass has a set-up of its own, which nothing in it changes, and
// accelerators of its own; what the passes of a call share is carried from
// one to the next: the argument's length once measured, and how the locale
// reads; and from a bare shell pass that starts over, where it stopped.
size_t render_quoted(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                     QuoteStyle style, int flags, const uint32_t *extra_quoted,
                     const char *open_quote, const char *close_quote) {
  CallRequest call = {style, flags, extra_quoted, open_quote, close_quote, buffer_size};
  RunState run = begin_reading();
  for (;;) {
    AcceleratedPass pass([&call] { return set_up_pass(call); }, {buffer, 0, call.buffer_size, 0},
                         arg, arg_size, run);
    begin_pass(pass.run);
    PassEnd end = run_pass(pass);
    if (end == PassEnd::finished)
      return pass.out.result_len;
    arg_size = pass.arg_size;
    run = pass.run;
    if (end == PassEnd::start_over) {
      // The quotes now protect what extra_quoted asked for.
      call.style = style_after_start_over(pass.setup);
      call.flags &= ~QUOTE_ELIDE_OUTER;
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

size_t render_quoted_by_rules(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                              QuoteStyle style, int flags, const uint32_t *extra_quoted,
                              const char *open_quote, const char *close_quote) {
  return render_quoted(buffer, buffer_size, arg, arg_size, style, flags | QUOTE_BY_RULES_ALONE,
                       extra_quoted, open_quote, close_quote);
}
