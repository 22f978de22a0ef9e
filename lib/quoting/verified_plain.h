// The check of the quoting engine's derived plain tables at compile time
// against the rules over the whole context that a run cannot see, for the
// files that assert it class by class (verified_plain*.cpp): each holds
// nothing, and they are files of their own so that they compile beside the
// others and each stays within a fair time.
#ifndef STAVEL_QUOTING_VERIFIED_PLAIN_H
#define STAVEL_QUOTING_VERIFIED_PLAIN_H

#include "quoting/runs.h"

// ---- Verified: the plain bytes against the rules, whatever follows them ----
//
// The plain tables are derived by enumerating the bytes after a character as
// far as CharacterAt says that its rule read them. This check trusts no mark:
// every byte that a kind, with each addition, counts plain is rendered in
// every set-up of the kind, in every reading of one byte, first and inside,
// at the end of the argument and before a byte of every class, and must be
// stored unchanged there. A rule that comes to read what follows a byte
// without asking CharacterAt stops the build here, named by its class.
namespace quoting_engine {
namespace verified {

// The end of the argument, then a byte of every class.
struct Followers {
  int of[class_count + 1];
  int count;
};

constexpr Followers make_followers() {
  Followers followers{};
  followers.of[followers.count++] = -1;
  for (int k = 0; k < class_representatives.count; ++k)
    followers.of[followers.count++] = class_representatives.of[k];
  return followers;
}

constexpr Followers followers = make_followers();

constexpr bool stored_before_every_class(const PassSetup &setup, bool ends_quote,
                                         bool must_stay_safe, unsigned char byte, bool inside,
                                         const CharacterReading &reading) {
  for (int f = 0; f < followers.count; ++f) {
    const char arg[] = {'x', static_cast<char>(byte), static_cast<char>(followers.of[f])};
    const size_t i = inside ? 1 : 0;
    const size_t size = i + 1 + (followers.of[f] < 0 ? 0 : 1);
    const char *from = arg + 1 - i;
    const CharacterAt at = {from, size, i, ends_quote};
    const auto read = [&reading] { return reading; };
    // The segment's state, as the probes enumerate it: again with one open
    // where the rule asked.
    for (bool in_dollar_segment : {false, true}) {
      const Effect effect = rule_effect(RuleContext(setup, at, byte, in_dollar_segment, read));
      if (!stores_unchanged(effect, from + i, 1, must_stay_safe))
        return false;
      if ((effect.reads & READS_SEGMENT) == 0)
        break;
    }
  }
  return true;
}

template <PassKind kind, PassAddition addition, ByteClass byte_class, int reading_index,
          bool inside>
constexpr bool plain_verified() {
  const PassKindTraits traits = make_pass_kind_traits(kind, addition);
  const PlainBytes &plain = plain_bytes_with<kind, addition>;
  const EveryByte every_byte;
  const bool ends_quote = addition == PassAddition::end_quote;
  for (int s = 0; s < traits.setup_count; ++s) {
    // The set-up of probe_effect, made once.
    const PassSetup setup = probe_setup_of(traits, traits.setups[s], every_byte);
    for (unsigned byte = 1; byte < 256; ++byte) {
      if (!plain.of[byte] || byte_classes.of[byte] != byte_class)
        continue;
      if (!stored_before_every_class(setup, ends_quote, traits.must_stay_double_quote_safe,
                                     static_cast<unsigned char>(byte), inside,
                                     readings_of_length(1).of[reading_index]))
        return false;
    }
  }
  return true;
}

// One constant expression for each kind, addition, class, reading and
// place (first or inside), within the compilers' limit on the steps of one.
template <PassKind kind, PassAddition addition, ByteClass byte_class, int reading_index,
          bool inside>
inline constexpr bool
    plain_verified_at = plain_verified<kind, addition, byte_class, reading_index, inside>();

template <PassKind kind, PassAddition addition, ByteClass byte_class, int reading_index>
inline constexpr bool plain_verified_in =
    plain_verified_at<kind, addition, byte_class, reading_index, false>
        &&plain_verified_at<kind, addition, byte_class, reading_index, true>;

// The rule of the "other" class alone asks how the locale reads a byte, so
// the other classes are verified in one reading.
template <PassKind kind, PassAddition addition, ByteClass byte_class>
constexpr bool plain_verified_with() {
  if constexpr (byte_class == CLASS_OTHER)
    return plain_verified_in<kind, addition, byte_class, 0> &&
           plain_verified_in<kind, addition, byte_class, 1> &&
           plain_verified_in<kind, addition, byte_class, 2>;
  else
    return plain_verified_in<kind, addition, byte_class, 0>;
}

template <PassKind kind, ByteClass byte_class> constexpr bool plain_verified_in_kind() {
  return plain_verified_with<kind, PassAddition::none, byte_class>() &&
         plain_verified_with<kind, PassAddition::extra_quoted, byte_class>() &&
         plain_verified_with<kind, PassAddition::end_quote, byte_class>() &&
         plain_verified_with<kind, PassAddition::trigraphs, byte_class>();
}

template <ByteClass byte_class, size_t... kinds>
constexpr bool plain_verified_for(std::index_sequence<kinds...>) {
  return (plain_verified_in_kind<static_cast<PassKind>(kinds), byte_class>() && ...);
}

template <ByteClass byte_class>
inline constexpr bool
    plain_whatever_follows = plain_verified_for<byte_class>(std::make_index_sequence<KIND_COUNT>{});

// ---- Verified: the additions to a pass, together ------------------------
//
// A pass's own set-up may add the rule of trigraphs, the end quote and the
// extra set at once, and takes out of the kind's table with trigraphs what
// the tables of the other two take out (take_out_bytes_of_the_pass): that
// holds where each addition escapes a byte on its own. So every byte left
// plain so must be stored unchanged with all three in force, in every set-up
// of the kind, first and inside, whatever follows, in every reading of one
// byte.

template <PassKind kind, ByteClass byte_class> constexpr bool additions_together_verified() {
  const PassKindTraits traits = make_pass_kind_traits(kind);
  const bool *with_trigraphs = plain_with_trigraphs.of[kind].of;
  const bool *unless_extra_quoted = plain_unless_extra_quoted.of[kind].of;
  const bool *unless_end_quote = plain_unless_end_quote.of[kind].of;
  const int readings = byte_class == CLASS_OTHER ? 3 : 1;
  const EveryByte every_byte;
  for (int s = 0; s < traits.setup_count; ++s) {
    PassSetup setup = probe_setup_of(traits, traits.setups[s]);
    setup.extra_counts = true;
    setup.extra_quoted = every_byte.words;
    setup.check_end_quote = true;
    setup.flags |= QUOTE_SPLIT_TRIGRAPHS;
    for (unsigned byte = 1; byte < 256; ++byte) {
      if (byte_classes.of[byte] != byte_class || !with_trigraphs[byte] ||
          !unless_extra_quoted[byte] || !unless_end_quote[byte])
        continue;
      const char bytes[] = {'x', static_cast<char>(byte)};
      for (int r = 0; r < readings; ++r)
        for (size_t i : {0, 1}) {
          const CharacterReading reading = readings_of_length(1).of[r];
          ProbeArgument arg = probe_argument(bytes + 1 - i, i + 1);
          const bool stored = holds_whatever_follows(
              arg, i, 1,
              [&](const ProbeArgument &probe) {
                const CharacterAt at(probe.bytes, probe.end, i, true);
                const auto read = [&reading] { return reading; };
                return rule_effect(RuleContext(setup, at, static_cast<unsigned char>(byte),
                                               probe.in_dollar_segment, read));
              },
              [&](const Effect &effect) {
                return stores_unchanged(effect, bytes + 1, 1, traits.must_stay_double_quote_safe);
              });
          if (!stored)
            return false;
        }
    }
  }
  return true;
}

// One constant expression for each kind and class.
template <PassKind kind, ByteClass byte_class>
inline constexpr bool additions_together_in = additions_together_verified<kind, byte_class>();

template <ByteClass byte_class, size_t... kinds>
constexpr bool additions_together_for(std::index_sequence<kinds...>) {
  return (additions_together_in<static_cast<PassKind>(kinds), byte_class> && ...);
}

template <ByteClass byte_class>
inline constexpr bool plain_with_additions_together =
    additions_together_for<byte_class>(std::make_index_sequence<KIND_COUNT>{});

// ---- Verified: the octal starts, whatever the pass adds -----------------
//
// octal_starts is derived in the kinds' set-ups alone, and octal runs take
// their characters whatever the pass's own set-up adds: the extra set, the
// end quote beginning at the character, the rule of trigraphs. So each
// character that starts an octal run must be written so, by the same
// effect, with each addition too, in every set-up where octal runs apply.

template <int shell, PassAddition addition> constexpr bool octal_verified() {
  const PassKindTraits traits =
      make_pass_kind_traits(shell ? KIND_SHELL_UNSAFE_ESCAPES : KIND_ESCAPING, addition);
  const EveryByte every_byte;
  for (int s = 0; s < traits.setup_count; ++s) {
    if (!writes_quotes_and_escapes(traits.setups[s]))
      continue;
    const PassSetup setup = probe_setup_of(traits, traits.setups[s], every_byte);
    for (int longer = 0; longer < 2; ++longer)
      for (int decoded = 0; decoded < 2; ++decoded)
        for (int printable = 0; printable < 2; ++printable)
          for (unsigned byte = 0; byte < 256; ++byte) {
            if (!octal_starts.of[shell][longer][decoded][printable][byte])
              continue;
            const size_t length = longer ? 2 : 1;
            const CharacterReading reading = {length, printable != 0, decoded != 0};
            const char bytes[] = {'x', static_cast<char>(byte), '\x80'};
            ProbeArgument arg = probe_argument(bytes, 1 + length);
            const bool written = holds_whatever_follows(
                arg, 1, length,
                [&](const ProbeArgument &probe) {
                  return probe_effect_in(traits, setup, probe.bytes, probe.end, 1, reading,
                                         probe.in_dollar_segment);
                },
                [&](const Effect &effect) {
                  return scaled(effect, 1) == octal_starts.one_byte[shell] &&
                         effect.consumed == length && effect.copied == length &&
                         (effect.reads & READS_POSITION) == 0;
                });
            if (!written)
              return false;
          }
  }
  return true;
}

template <int shell, PassAddition addition>
inline constexpr bool octal_verified_in = octal_verified<shell, addition>();

template <PassAddition addition>
inline constexpr bool octal_whatever_the_addition =
    octal_verified_in<0, addition> &&octal_verified_in<1, addition>;

} // namespace verified
} // namespace quoting_engine

#endif
