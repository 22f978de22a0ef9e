// The quoting engine's rules, verified at compile time to tell the bytes
// after a character apart by their classes alone, as the probes of every
// derived table assume; the object holds nothing.
#include "quoting/rules.h"

namespace quoting_engine {
namespace verified {
namespace {

// ---- Verified: the bytes after a character, told apart by class alone ----
//
// The probes stand for every byte after a character by one byte of each
// class. That holds only where each rule gives every member of a class there
// the effect that its first gives. CharacterAt tells a rule no more than the
// class; this checks it over the whole byte range, in every style, flag set
// and end quote, first and inside, in both states of the segment where the
// rule asks, and for the "other" class, the one whose rule asks the locale's
// reading, in every reading of one byte and of two. A rule that comes to see
// a value there stops the build, named by its class. The one value compared
// there, that of an end quote which a character's later bytes begin and the
// bytes after it go on, is marked (READS_VALUES_AHEAD), and the probes try
// every value where it is.

// The place of each class among class_representatives.
struct RepresentativeOf {
  int of[class_count];
};

constexpr RepresentativeOf make_representative_of() {
  RepresentativeOf places{};
  for (int c = 0; c < class_representatives.count; ++c)
    places.of[byte_classes.of[class_representatives.of[c]]] = c;
  return places;
}

constexpr RepresentativeOf representative_of = make_representative_of();

// True when, as far as the rule of the character at i looks past its
// `length` bytes, every byte there fares as the first of its class.
template <typename EffectAt>
constexpr bool follows_by_class(ProbeArgument &arg, size_t i, size_t length,
                                const EffectAt &effect_at) {
  const Effect effect = effect_at(arg);
  if (effect.reads_ahead == 0 || i + effect.reads_ahead < arg.end ||
      (effect.reads & READS_VALUES_AHEAD) != 0 || arg.end >= i + length + probe_bytes_ahead_at_most)
    return true;
  const size_t end = arg.end++;
  bool held = true;
  if ((effect.reads & READS_NEXT) == 0) {
    // It asked only whether a byte follows, and sees no class there.
    arg.bytes[end] = 'x';
    held = follows_by_class(arg, i, length, effect_at);
  } else {
    Effect of_first[class_count] = {};
    for (int c = 0; c < class_representatives.count && held; ++c) {
      arg.bytes[end] = static_cast<char>(class_representatives.of[c]);
      of_first[c] = effect_at(arg);
      held = follows_by_class(arg, i, length, effect_at);
    }
    for (unsigned byte = 0; byte < 256 && held; ++byte) {
      arg.bytes[end] = static_cast<char>(byte);
      held = effect_at(arg) == of_first[representative_of.of[byte_classes.of[byte]]];
    }
  }
  arg.end = end;
  return held;
}

// The readings that a character of length bytes may be given: printable,
// decoded but not printable, and bytes that decode to no character.
struct Readings {
  CharacterReading of[3];
};

constexpr Readings readings_of(size_t length) {
  return {{{length, true, true}, {length, false, true}, {length, false, false}}};
}

// The character's bytes, its first of the class, in one reading.
struct ProbedCharacter {
  char bytes[2];
  CharacterReading reading;
};

struct ProbedCharacters {
  ProbedCharacter of[6];
  int count;
};

constexpr ProbedCharacters probed_characters(ByteClass byte_class) {
  ProbedCharacters characters{};
  unsigned char byte = 0;
  for (unsigned b = 0; b < 256; ++b)
    if (byte_classes.of[b] == byte_class) {
      byte = static_cast<unsigned char>(b);
      break;
    }
  for (const CharacterReading &reading : readings_of(1).of) {
    characters.of[characters.count++] = {{static_cast<char>(byte), 0}, reading};
    if (byte_class != CLASS_OTHER)
      return characters;
  }
  for (const CharacterReading &reading : readings_of(2).of)
    characters.of[characters.count++] = {{static_cast<char>(byte), 'a'}, reading};
  return characters;
}

template <ByteClass byte_class, int style> constexpr bool told_by_class() {
  const ProbedCharacters characters = probed_characters(byte_class);
  for (int flags = 0; flags < 8; ++flags)
    for (bool end_quote : {false, true}) {
      const PassSetup setup = pass_setup_of(style, flags, end_quote);
      for (int c = 0; c < characters.count; ++c)
        for (bool inside : {false, true}) {
          const ProbedCharacter &character = characters.of[c];
          const size_t length = character.reading.length;
          const size_t i = inside ? 1 : 0;
          ProbeArgument arg{};
          arg.bytes[0] = 'x';
          for (size_t k = 0; k < length; ++k)
            arg.bytes[i + k] = character.bytes[k];
          arg.end = i + length;
          // The segment's state, as the probes enumerate it: again with one
          // open where the rule asked.
          for (bool in_dollar_segment : {false, true}) {
            Effect asked{};
            const auto effect_at = [&](const ProbeArgument &probe) {
              const CharacterAt at(probe.bytes, probe.end, i, false);
              const auto read = [&character] { return character.reading; };
              const Effect effect = rule_effect(RuleContext(
                  setup, at, static_cast<unsigned char>(probe.bytes[i]), in_dollar_segment, read));
              asked.reads |= effect.reads;
              return effect;
            };
            if (!follows_by_class(arg, i, length, effect_at))
              return false;
            if ((asked.reads & READS_SEGMENT) == 0)
              break;
          }
        }
    }
  return true;
}

// One constant expression for each class and style, within the compilers'
// limit on the steps of one.
template <ByteClass byte_class, int style>
inline constexpr bool told_by_class_in = told_by_class<byte_class, style>();

template <ByteClass byte_class, size_t... styles>
constexpr bool told_by_class_for(std::index_sequence<styles...>) {
  return (told_by_class_in<byte_class, styles> && ...);
}

template <ByteClass byte_class>
inline constexpr bool
    follows_told_by_class = told_by_class_for<byte_class>(std::make_index_sequence<style_count>{});

} // namespace

inline constexpr auto told_apart_by_class = []<ByteClass byte_class>() {
  return follows_told_by_class<byte_class>;
};
QUOTING_ASSERT_EACH_CLASS_RULE(told_apart_by_class,
                               "tells the bytes after it apart by more than their class")

} // namespace verified
} // namespace quoting_engine
