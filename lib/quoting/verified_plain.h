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

} // namespace verified
} // namespace quoting_engine

#endif
