// The table runs' fixed outputs, derived by the compiler for each kind of
// pass that writes them, and verified against the rules over every set-up
// that such a pass can have: every style, flag set, end quote and extra set.
// Made here alone, once; the table runs copy their kind's table and render
// only the bytes that their own set-up changes.
#include "quoting/fixed_outputs.h"

#include <utility>

namespace quoting_engine {
namespace {

constexpr PassKind fixed_outputs_kind(int shell) {
  return shell ? KIND_SHELL_UNSAFE_ESCAPES : KIND_ESCAPING;
}

// The states of a $'...' segment that a pass of the family can be in.
constexpr int segment_states_of(int shell) { return shell ? 2 : 1; }

// How a probe reads its byte, a character of one byte: printable; not
// printable, decoded or not.
constexpr CharacterReading printable_reading = {1, true, true};
constexpr CharacterReading unprintable_readings[2] = {{1, false, true}, {1, false, false}};

// The render of a probe by the rules alone, its character read as reading,
// in a pass that has met a single quote or not; a quoted shell pass has a
// table only once a character has ended its double-quote safety, which
// outside the shell no probe asks about (keeps_the_run_state).
struct RulesRender {
  const PassSetup &setup;
  const CharacterReading &reading;
  bool saw_single_quote;

  constexpr ProbeOutput operator()(const char *arg, size_t size, size_t i, bool in_segment,
                                   char *out) const {
    QuotePass probe = {setup, {out, 0, fixed_text_size, 0}, arg, size, {}, &reading};
    probe.run.i = i;
    probe.run.in_dollar_segment = in_segment;
    probe.run.saw_single_quote = saw_single_quote;
    probe.run.all_double_quote_safe = false;
    const CharacterAt at = {arg, size, i, false};
    const CharacterReading &read_as = reading;
    const auto read = [&read_as] { return read_as; };
    const Effect effect =
        rule_effect(RuleContext(setup, at, static_cast<unsigned char>(arg[i]), in_segment, read));
    return apply_probe_effect(probe, effect, size);
  }
};

constexpr FixedEntry rules_entry(int shell, const PassSetup &setup, unsigned char byte,
                                 const CharacterReading &reading, bool saw_single_quote) {
  return probe_fixed_entry(byte, segment_states_of(shell),
                           RulesRender{setup, reading, saw_single_quote});
}

// The byte's entry in every set-up of the kind that writes its quotes and
// escapes, with the kind's addition; false where they differ.
constexpr bool entry_in_kind(int shell, PassAddition addition, unsigned char byte,
                             const CharacterReading &reading, bool saw_single_quote,
                             FixedEntry &found) {
  const PassKindTraits traits = make_pass_kind_traits(fixed_outputs_kind(shell), addition);
  const EveryByte every_byte;
  bool probed = false;
  for (int s = 0; s < traits.setup_count; ++s) {
    if (!writes_quotes_and_escapes(traits.setups[s]))
      continue;
    const PassSetup setup = probe_setup_of(traits, traits.setups[s], every_byte);
    const FixedEntry entry = rules_entry(shell, setup, byte, reading, saw_single_quote);
    if (probed && !same_entry(found, entry))
      return false;
    found = entry;
    probed = true;
  }
  return probed;
}

// The byte's entry read as printable or not, the two readings of a byte
// that is not printable alike; false where they differ.
constexpr bool entry_by_printability(int shell, PassAddition addition, unsigned char byte,
                                     bool printable, bool saw_single_quote, FixedEntry &found) {
  if (printable)
    return entry_in_kind(shell, addition, byte, printable_reading, saw_single_quote, found);
  FixedEntry decoded{}, undecoded{};
  if (!entry_in_kind(shell, addition, byte, unprintable_readings[0], saw_single_quote, decoded) ||
      !entry_in_kind(shell, addition, byte, unprintable_readings[1], saw_single_quote, undecoded) ||
      !same_entry(decoded, undecoded))
    return false;
  found = decoded;
  return true;
}

// The entry that the derived table gives the byte, read as printable or not,
// in a pass that has met a single quote or not.
constexpr FixedEntry derived_entry(const DerivedFixedOutputs &derived_outputs, unsigned byte,
                                   bool printable, bool saw_single_quote) {
  if (printable)
    for (int k = 0; k < derived_outputs.printable_count; ++k)
      if (derived_outputs.printable[k].byte == byte)
        return derived_outputs.printable[k].entry;
  if (!saw_single_quote)
    for (int k = 0; k < derived_outputs.before_single_quote_count; ++k)
      if (derived_outputs.before_single_quote[k].byte == byte)
        return derived_outputs.before_single_quote[k].entry;
  return entry_of(derived_outputs.not_printable, byte);
}

constexpr bool listed(const unsigned char *bytes, int count, unsigned byte) {
  for (int k = 0; k < count; ++k)
    if (bytes[k] == byte)
      return true;
  return false;
}

// Of the four entries of a byte, by printability and by whether a single
// quote came before: the locale's reading may change it, or the single
// quote, but not both; else the pass renders the byte itself.
constexpr void derive_byte(DerivedFixedOutputs &derived_outputs, int shell, unsigned char byte) {
  FixedEntry of[2][2] = {}; // [printable][saw_single_quote]
  bool same_in_kind = true;
  for (int printable = 0; printable < 2; ++printable)
    for (int saw = 0; saw < 2; ++saw)
      same_in_kind =
          same_in_kind && entry_by_printability(shell, PassAddition::none, byte, printable != 0,
                                                saw != 0, of[printable][saw]);
  const bool by_printability = !same_entry(of[1][1], of[0][1]);
  const bool by_single_quote = !same_entry(of[0][0], of[0][1]);
  constexpr int room = sizeof derived_outputs.before_single_quote / sizeof(LocaleEntry);
  bool separable;
  if (by_printability)
    separable = !by_single_quote && same_entry(of[1][0], of[1][1]);
  else
    separable = same_entry(of[1][0], of[0][0]) &&
                (!by_single_quote || derived_outputs.before_single_quote_count < room);
  if (!same_in_kind || !separable) {
    store_entry(derived_outputs.not_printable, byte, FixedEntry{});
    derived_outputs.rendered[derived_outputs.rendered_count++] = byte;
    return;
  }
  store_entry(derived_outputs.not_printable, byte, of[0][1]);
  if (by_printability)
    derived_outputs.printable[derived_outputs.printable_count++] = {byte, of[1][1]};
  if (by_single_quote)
    derived_outputs.before_single_quote[derived_outputs.before_single_quote_count++] = {byte,
                                                                                        of[0][0]};
}

// The bytes whose entry the trigraph rule changes, in the set-ups where it
// is in force.
constexpr void derive_trigraph_bytes(DerivedFixedOutputs &derived_outputs, int shell) {
  for (unsigned byte = 1; byte < 256; ++byte) {
    if (listed(derived_outputs.rendered, derived_outputs.rendered_count, byte))
      continue;
    bool changed = false;
    for (int printable = 0; printable < 2; ++printable)
      for (int saw = 0; saw < 2; ++saw) {
        FixedEntry with{};
        changed =
            changed ||
            !entry_by_printability(shell, PassAddition::trigraphs, static_cast<unsigned char>(byte),
                                   printable != 0, saw != 0, with) ||
            !same_entry(with, derived_entry(derived_outputs, byte, printable != 0, saw != 0));
      }
    if (changed)
      derived_outputs.changed_by_trigraphs[derived_outputs.changed_by_trigraphs_count++] =
          static_cast<unsigned char>(byte);
  }
}

// The bytes of a quarter of the byte values: a constant expression for each,
// within the compilers' limit on the steps of one.
template <int shell, unsigned quarter> constexpr DerivedFixedOutputs derive_quarter() {
  DerivedFixedOutputs derived_outputs{};
  for (unsigned k = 0; k < 64; ++k) {
    const unsigned byte = quarter * 64 + k;
    if (byte != 0)
      derive_byte(derived_outputs, shell, static_cast<unsigned char>(byte));
  }
  return derived_outputs;
}

template <int shell, unsigned quarter>
inline constexpr DerivedFixedOutputs quarter_outputs = derive_quarter<shell, quarter>();

constexpr void join_quarter(DerivedFixedOutputs &into, const DerivedFixedOutputs &quarter,
                            unsigned first) {
  for (unsigned byte = first; byte < first + 64; ++byte)
    store_entry(into.not_printable, byte, entry_of(quarter.not_printable, byte));
  for (int k = 0; k < quarter.printable_count; ++k)
    into.printable[into.printable_count++] = quarter.printable[k];
  for (int k = 0; k < quarter.before_single_quote_count; ++k)
    into.before_single_quote[into.before_single_quote_count++] = quarter.before_single_quote[k];
  for (int k = 0; k < quarter.rendered_count; ++k)
    into.rendered[into.rendered_count++] = quarter.rendered[k];
}

// NUL ends an unmeasured argument: no run may go past it, so the table
// never takes it.
template <int shell> constexpr DerivedFixedOutputs derive_fixed_outputs() {
  DerivedFixedOutputs derived_outputs{};
  join_quarter(derived_outputs, quarter_outputs<shell, 0>, 0);
  join_quarter(derived_outputs, quarter_outputs<shell, 1>, 64);
  join_quarter(derived_outputs, quarter_outputs<shell, 2>, 128);
  join_quarter(derived_outputs, quarter_outputs<shell, 3>, 192);
  derive_trigraph_bytes(derived_outputs, shell);
  return derived_outputs;
}

template <int shell>
inline constexpr DerivedFixedOutputs derived_outputs_of = derive_fixed_outputs<shell>();

// The table runs of a UTF-8 locale read the entries of bytes read as
// printable only up to the first from 80 up.
static_assert(
    [] {
      for (int shell = 0; shell < 2; ++shell) {
        const DerivedFixedOutputs &outputs = shell ? derived_outputs_of<1> : derived_outputs_of<0>;
        for (int k = 1; k < outputs.printable_count; ++k)
          if (outputs.printable[k].byte <= outputs.printable[k - 1].byte)
            return false;
      }
      return true;
    }(),
    "the entries of bytes read as printable are not in the order of their bytes");

// ---- Verified: the derived entries against the rules, in every set-up -----
//
// The tables are derived in the kinds' set-ups alone, with no extra set, no
// end quote looked for and no trigraph rule. A pass copies its kind's table
// and renders the bytes that its own set-up changes: the end quote's first
// byte, the members of its extra set, the bytes that the trigraph rule
// changes. So every other byte must fare as the table says in every set-up
// that a pass of the kind can have: every style and flag set, end quotes of
// none, one and more bytes, with no extra set and with one that holds every
// other byte; read as printable or not, in each state of the segment, with
// a single quote before it or none.

// The end quotes of the check: none, one byte, two different bytes, a
// multibyte character.
constexpr const char *verified_end_quotes[] = {"", "\"", "]>", "\xE2\x80\x99"};

// A set that holds every byte but one.
struct EveryByteBut {
  uint32_t words[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
  constexpr explicit EveryByteBut(unsigned byte) {
    words[byte / 32] &= ~(uint32_t{1} << byte % 32);
  }
};

// What the derived table gives each byte, [printable][saw_single_quote], and
// whether the pass renders it itself whatever its set-up.
struct ExpectedEntries {
  FixedEntry of[256][2][2];
  bool rendered[256];
  bool changed_by_trigraphs[256];
};

template <int shell> constexpr ExpectedEntries expected_entries() {
  const DerivedFixedOutputs &derived_outputs = derived_outputs_of<shell>;
  ExpectedEntries expected{};
  for (unsigned byte = 0; byte < 256; ++byte)
    for (int printable = 0; printable < 2; ++printable)
      for (int saw = 0; saw < 2; ++saw)
        expected.of[byte][printable][saw] =
            derived_entry(derived_outputs, byte, printable != 0, saw != 0);
  for (int k = 0; k < derived_outputs.rendered_count; ++k)
    expected.rendered[derived_outputs.rendered[k]] = true;
  for (int k = 0; k < derived_outputs.changed_by_trigraphs_count; ++k)
    expected.changed_by_trigraphs[derived_outputs.changed_by_trigraphs[k]] = true;
  return expected;
}

template <int shell>
inline constexpr ExpectedEntries expected_entries_of = expected_entries<shell>();

// Read as printable and not; a pass outside the shell never asks whether a
// single quote came before (keeps_the_run_state), so there the entry of a
// pass that has met one stands for both.
constexpr bool fares_as_derived(int shell, const PassSetup &setup, unsigned char byte,
                                const ExpectedEntries &expected) {
  for (int saw = shell ? 0 : 1; saw < 2; ++saw)
    if (!same_entry(rules_entry(shell, setup, byte, printable_reading, saw != 0),
                    expected.of[byte][1][saw]) ||
        !same_entry(rules_entry(shell, setup, byte, unprintable_readings[0], saw != 0),
                    expected.of[byte][0][saw]))
      return false;
  return true;
}

template <int shell, ByteClass byte_class, int style> constexpr bool fixed_outputs_verified() {
  const ExpectedEntries &expected = expected_entries_of<shell>;
  for (int flags = 0; flags < 8; ++flags)
    for (size_t quote = 0; quote < sizeof verified_end_quotes / sizeof *verified_end_quotes;
         ++quote) {
      const char *const end_quote = verified_end_quotes[quote];
      PassSetup setup = pass_setup_of(style, flags, false);
      setup.opening = setup.end_quote = end_quote;
      setup.opening_len = setup.end_quote_len = text_length(end_quote);
      setup.check_end_quote = setup.use_escapes && !setup.shell_mode && setup.end_quote_len != 0;
      if (!octal_runs_apply(setup) || setup.shell_mode != (shell != 0))
        continue;
      // The shell's quotes are its own, never looked for. (By the index: a
      // comparison of two literals' addresses is no constant expression.)
      if (shell && quote != 1)
        continue;
      for (unsigned byte = 1; byte < 256; ++byte) {
        if (byte_classes.of[byte] != byte_class || expected.rendered[byte] ||
            (setup.check_end_quote && byte == static_cast<unsigned char>(end_quote[0])) ||
            (splits_trigraphs(setup) && expected.changed_by_trigraphs[byte]))
          continue;
        const unsigned char b = static_cast<unsigned char>(byte);
        if (!fares_as_derived(shell, setup, b, expected))
          return false;
        if (!setup.extra_counts)
          continue;
        const EveryByteBut others(byte);
        PassSetup with_others = setup;
        with_others.extra_quoted = others.words;
        if (!fares_as_derived(shell, with_others, b, expected))
          return false;
      }
    }
  return true;
}

// A constant expression for each family, class and style, within the
// compilers' limit on the steps of one.
template <int shell, ByteClass byte_class, int style>
inline constexpr bool
    fixed_outputs_verified_in = fixed_outputs_verified<shell, byte_class, style>();

template <ByteClass byte_class, size_t... styles>
constexpr bool fixed_outputs_verified_for(std::index_sequence<styles...>) {
  return (fixed_outputs_verified_in<0, byte_class, styles> && ...) &&
         (fixed_outputs_verified_in<1, byte_class, styles> && ...);
}

template <ByteClass byte_class>
inline constexpr bool fixed_as_derived =
    fixed_outputs_verified_for<byte_class>(std::make_index_sequence<style_count>{});

// Every class of every rule, NUL's aside, which the table never takes: a
// class added to the class table is verified too, and a check that fails
// names the rule.
constexpr auto class_fixed_as_derived = []<ByteClass byte_class>() {
  if constexpr (byte_class == CLASS_NUL)
    return true;
  else
    return fixed_as_derived<byte_class>;
};
QUOTING_ASSERT_EACH_CLASS_RULE(class_fixed_as_derived,
                               "a fixed output fares otherwise in some set-up of its kind")

} // namespace

constinit const DerivedFixedOutputs derived_fixed_outputs[2] = {derived_outputs_of<0>,
                                                                derived_outputs_of<1>};

} // namespace quoting_engine
