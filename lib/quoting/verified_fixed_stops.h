// The check of the quoting engine's copying steps at compile time against
// the rules, for the files that assert it class by class
// (verified_fixed_stops*.cpp). The copying steps write a byte's fixed text
// among the plain bytes around it (copy_in_steps in runs.h) and may leave
// stray bytes past their output, up to a step's, that the output of the
// step's bytes or more left after them stores over. That holds where no
// character of the kinds they run in is written shorter than its bytes and
// none starts the pass over. Every byte of every class, alone and, from 80
// up, as the lead of two bytes before a trailing byte of every class, is
// rendered in every set-up of those kinds that the steps run in, in every
// reading, first and inside, at the end of the argument and before a byte
// of every class, with the end quote at it and not.
#ifndef STAVEL_QUOTING_VERIFIED_FIXED_STOPS_H
#define STAVEL_QUOTING_VERIFIED_FIXED_STOPS_H

#include "quoting/verified_plain.h"

namespace quoting_engine {
namespace verified {

constexpr bool written_a_byte_or_more(const PassSetup &setup, bool ends_quote,
                                      const char *character, size_t length, bool inside,
                                      const CharacterReading &reading) {
  for (int f = 0; f < followers.count; ++f) {
    char arg[4] = {'x'};
    for (size_t k = 0; k < length; ++k)
      arg[1 + k] = character[k];
    arg[1 + length] = static_cast<char>(followers.of[f]);
    const size_t i = inside ? 1 : 0;
    const size_t size = i + length + (followers.of[f] < 0 ? 0 : 1);
    const CharacterAt at = {arg + 1 - i, size, i, ends_quote};
    const auto read = [&reading] { return reading; };
    for (bool in_dollar_segment : {false, true}) {
      const Effect effect = rule_effect(RuleContext(
          setup, at, static_cast<unsigned char>(character[0]), in_dollar_segment, read));
      if (effect.pass == PassEffect::start_over || bytes_written_by(effect) < effect.consumed)
        return false;
      if ((effect.reads & READS_SEGMENT) == 0)
        break;
    }
  }
  return true;
}

// The set-ups whose passes the copying steps run in: in the escaping kind
// those that write their quotes and escapes (where the end quote's effect
// is derived), in the shell's those that keep their NUL bytes, which
// QUOTE_ELIDE_NUL drops.
constexpr bool copied_in_steps_in(PassKind kind, const ProbeSetup &setup) {
  return kind == KIND_ESCAPING ? writes_quotes_and_escapes(setup)
                               : (setup.flags & QUOTE_ELIDE_NUL) == 0;
}

template <PassKind kind, PassAddition addition, ByteClass byte_class, int reading_index,
          bool inside, unsigned quarter>
constexpr bool stray_bytes_stored_over() {
  const PassKindTraits traits = make_pass_kind_traits(kind, addition);
  const EveryByte every_byte;
  const bool ends_quote = addition == PassAddition::end_quote;
  for (int s = 0; s < traits.setup_count; ++s) {
    if (!copied_in_steps_in(kind, traits.setups[s]))
      continue;
    const PassSetup setup = probe_setup_of(traits, traits.setups[s], every_byte);
    for (unsigned byte = 64 * quarter; byte < 64 * quarter + 64; ++byte) {
      if (byte_classes.of[byte] != byte_class)
        continue;
      const char alone[] = {static_cast<char>(byte)};
      if (!written_a_byte_or_more(setup, ends_quote, alone, 1, inside,
                                  readings_of_length(1).of[reading_index]))
        return false;
      // Every byte from 80 up is of one class: the first stands for them
      // all as a lead.
      if (byte != 0x80)
        continue;
      for (int t = 0; t < trailing_class_bytes.count; ++t) {
        const char lead[] = {static_cast<char>(byte),
                             static_cast<char>(trailing_class_bytes.of[t])};
        if (!written_a_byte_or_more(setup, ends_quote, lead, 2, inside,
                                    readings_of_length(2).of[reading_index]))
          return false;
      }
    }
  }
  return true;
}

// One constant expression for each kind, addition, class, reading, place and
// quarter of the byte values, within the compilers' limit on the steps of
// one.
template <PassKind kind, PassAddition addition, ByteClass byte_class, int reading_index,
          bool inside, unsigned quarter>
inline constexpr bool stored_over_in_quarter =
    stray_bytes_stored_over<kind, addition, byte_class, reading_index, inside, quarter>();

template <PassKind kind, PassAddition addition, ByteClass byte_class, int reading_index,
          bool inside>
constexpr bool stored_over_at() {
  return stored_over_in_quarter<kind, addition, byte_class, reading_index, inside, 0> &&
         stored_over_in_quarter<kind, addition, byte_class, reading_index, inside, 1> &&
         stored_over_in_quarter<kind, addition, byte_class, reading_index, inside, 2> &&
         stored_over_in_quarter<kind, addition, byte_class, reading_index, inside, 3>;
}

template <PassKind kind, PassAddition addition, ByteClass byte_class, int reading_index>
constexpr bool stored_over_in() {
  return stored_over_at<kind, addition, byte_class, reading_index, false>() &&
         stored_over_at<kind, addition, byte_class, reading_index, true>();
}

// The rule of the "other" class alone asks how the locale reads a byte.
template <PassKind kind, PassAddition addition, ByteClass byte_class>
constexpr bool stored_over_with() {
  if constexpr (byte_class == CLASS_OTHER)
    return stored_over_in<kind, addition, byte_class, 0>() &&
           stored_over_in<kind, addition, byte_class, 1>() &&
           stored_over_in<kind, addition, byte_class, 2>();
  else
    return stored_over_in<kind, addition, byte_class, 0>();
}

// The kinds of the shell where a single quote's effect is known, the only
// ones of the shell where the copying steps run (checked below).
template <PassAddition addition, ByteClass byte_class> constexpr bool stored_over_in_shell() {
  return stored_over_with<KIND_SHELL_UNSAFE_ESCAPES, addition, byte_class>() &&
         stored_over_with<KIND_SHELL_UNSAFE_MULTIBYTE, addition, byte_class>() &&
         stored_over_with<KIND_SHELL_UNSAFE_SINGLE_BYTE, addition, byte_class>() &&
         stored_over_with<KIND_SHELL_UNSAFE_UTF8, addition, byte_class>();
}

static_assert(
    [] {
      for (int kind = 0; kind < KIND_COUNT; ++kind)
        if (derived.single_quote_known[kind] && kind != KIND_SHELL_UNSAFE_ESCAPES &&
            kind != KIND_SHELL_UNSAFE_MULTIBYTE && kind != KIND_SHELL_UNSAFE_SINGLE_BYTE &&
            kind != KIND_SHELL_UNSAFE_UTF8)
          return false;
      return true;
    }(),
    "a kind of the shell where a single quote's effect is known is not verified for the "
    "copying steps");

// The escaping kind, or the shell's, with the end quote at the character or
// not: the escaping kind's two in files of their own
// (verified_fixed_stops*.cpp), so that they compile beside each other.
template <bool shell, PassAddition addition, ByteClass byte_class>
constexpr bool stored_over_in_family() {
  if constexpr (shell)
    return stored_over_in_shell<addition, byte_class>();
  else
    return stored_over_with<KIND_ESCAPING, addition, byte_class>();
}

template <bool shell, PassAddition addition, ByteClass byte_class>
inline constexpr bool stored_over = stored_over_in_family<shell, addition, byte_class>();

// The check for every class, one static_assert for each rule (rules.h).
template <bool shell, PassAddition addition>
inline constexpr auto stored_over_of_class =
    []<ByteClass byte_class>() { return stored_over<shell, addition, byte_class>; };

#define QUOTING_ASSERT_STORED_OVER(shell, addition)                                                \
  QUOTING_ASSERT_EACH_CLASS_RULE((stored_over_of_class<shell, addition>),                          \
                                 "a character is written shorter than its bytes, or starts the "   \
                                 "pass over, where the copying steps leave stray bytes for the "   \
                                 "output to store over")

} // namespace verified
} // namespace quoting_engine

#endif
