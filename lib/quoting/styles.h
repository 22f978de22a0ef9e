// The quoting engine's styles: the traits of the eleven styles, the set-up
// of a pass that they give, and the locale marks that the marks part of the
// quoting module looks up for STYLE_LOCALE and STYLE_CLOCALE.
// Nothing outside the quoting module and its tests includes this header.
#ifndef STAVEL_QUOTING_STYLES_H
#define STAVEL_QUOTING_STYLES_H

#include <cstddef>
#include <cstdint>

#include "localeinfo_internal.h"
#include "quoting.h"

namespace quoting_engine {

// ---- Engine: the styles ----------------------------------------------------

// When a style leaves its opening and closing text out.
enum class OmitOuter : unsigned char {
  never,        // QUOTE_ELIDE_OUTER is ignored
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
inline constexpr StyleTraits style_traits[] = {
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
inline constexpr int style_count = sizeof style_traits / sizeof style_traits[0];
static_assert(style_count == STYLE_CUSTOM + 1);

static constexpr bool in_shell_mode(QuoteStyle effective) {
  return effective == STYLE_SHELL_ALWAYS;
}

// What the style's traits decide of a pass's set-up, the marks aside.
struct StyleSetup {
  QuoteStyle style; // the effective one
  bool use_escapes;
  bool omit_outer;
  bool shell_mode;
  // Members of extra_quoted are escaped, or make the quotes needed.
  bool extra_counts;
};

static constexpr StyleSetup style_setup(const StyleTraits &traits, bool elide_outer) {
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
  // The opening and the end quote where the style fixes them, as an offset
  // in one_byte_marks: a pointer in the table would cost every start of
  // the program a relocation.
  unsigned char mark_offset;
  size_t mark_len;
};

// "'", "" and "\"" at offsets 0, 1 and 2.
inline constexpr char one_byte_marks[] = "'\0\"";

struct StylePassSetups {
  StylePassSetup of[STYLE_CUSTOM + 1][2];
};

static constexpr StylePassSetups make_style_pass_setups() {
  StylePassSetups setups{};
  for (int style = 0; style < style_count; ++style)
    for (int elide_outer = 0; elide_outer < 2; ++elide_outer) {
      StylePassSetup &entry = setups.of[style][elide_outer];
      entry.setup = style_setup(style_traits[style], elide_outer != 0);
      entry.marks = style_traits[style].marks;
      entry.mark_offset = entry.marks == Marks::single_quote   ? 0
                          : entry.marks == Marks::double_quote ? 2
                                                               : 1;
      entry.mark_len = entry.mark_offset == 1 ? 0 : 1;
    }
  return setups;
}

inline constexpr StylePassSetups style_pass_setups = make_style_pass_setups();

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
  // The rules' judgement of the bytes after the first of a character, for
  // this set-up (rule_other): found with the rest of the set-up; null in a
  // set-up that the compiler probes, where rule_other finds it itself.
  const unsigned char *hidden_bytes_row;
};

// The style of the pass that starts over with its quotes: the shell keeps
// its escapes as STYLE_SHELL_ESCAPE_ALWAYS, the others their effective style.
static constexpr QuoteStyle style_after_start_over(const PassSetup &setup) {
  return setup.shell_mode && setup.use_escapes ? STYLE_SHELL_ESCAPE_ALWAYS : setup.style;
}

// The marks of STYLE_LOCALE or STYLE_CLOCALE (the driver keeps them for as
// long as nothing that the lookups depend on has changed).
struct QuoteMarks {
  const char *opening;
  const char *end_quote;
  size_t opening_len, end_quote_len;
};

// The marks looked up afresh, from the catalogue or the charset.
QuoteMarks look_up_quote_marks(QuoteStyle style);

} // namespace quoting_engine

#endif
