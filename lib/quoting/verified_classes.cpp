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

// ---- Verified: the end quote's test marks what it reads ----------------
//
// Whether the end quote starts at a byte of a character is the one question
// asked of the bytes around it by value (CharacterAt::end_quote_starts_at):
// by the driver at a character's first byte, by the rule of the "other"
// class at its later ones. Where the end quote reaches past the character,
// the test reads on and marks the effect (READS_NEXT and READS_VALUES_AHEAD,
// as far as reads_ahead), and the probes try every value there. This checks
// the mark over the whole range, for end quotes of one byte and of several
// (a locale's U+2019 in UTF-8 and in GB18030, custom quotes of two different
// bytes and of a repeated one): at every byte of a character of one to three
// bytes, in arguments measured and not, an answer is the same whatever
// follows the bytes that its effect says it read. The bytes that can matter
// are the end quote's own and one byte of none of them, so every argument
// made of them, of every length, is tried.

inline constexpr const char *probed_end_quotes[] = {"'", "]>", "\xE2\x80\x99", "\xA1\xAF", "]]>"};
inline constexpr size_t probed_character_at_most = 3;
inline constexpr size_t probed_end_quote_at_most = 3;
inline constexpr size_t end_quote_probe_at_most =
    probed_character_at_most + probed_end_quote_at_most - 1;

struct EndQuoteProbe {
  char bytes[end_quote_probe_at_most + 1]; // NUL after the argument's bytes
  size_t size;
};

// The answer of the test at byte k of the character of `length` bytes that
// starts the argument, and how far it says that it read past the first.
struct EndQuoteAnswer {
  bool starts;
  size_t read_up_to; // the last byte that the answer may depend on
};

constexpr EndQuoteAnswer end_quote_answer(const EndQuoteProbe &probe, bool measured,
                                          const char *end_quote, size_t k, size_t length) {
  const CharacterAt at(probe.bytes, measured ? probe.size : SIZE_MAX, 0, false);
  Effect effect{};
  const bool starts = at.end_quote_starts_at(effect, end_quote, text_length(end_quote), k, length);
  const bool read_on =
      (effect.reads & (READS_NEXT | READS_VALUES_AHEAD)) == (READS_NEXT | READS_VALUES_AHEAD);
  size_t read_up_to = length - 1;
  if (read_on && effect.reads_ahead > read_up_to)
    read_up_to = effect.reads_ahead;
  return {starts, read_up_to};
}

// The probe's bytes up to read_up_to, then the end of the argument, or the
// rest of the end quote as if it started at byte k.
constexpr EndQuoteProbe cut_after(const EndQuoteProbe &probe, size_t read_up_to) {
  EndQuoteProbe cut{};
  cut.size = probe.size < read_up_to + 1 ? probe.size : read_up_to + 1;
  for (size_t p = 0; p < cut.size; ++p)
    cut.bytes[p] = probe.bytes[p];
  return cut;
}

constexpr EndQuoteProbe end_quote_after(const EndQuoteProbe &probe, size_t read_up_to,
                                        const char *end_quote, size_t k) {
  EndQuoteProbe full = cut_after(probe, read_up_to);
  if (full.size < read_up_to + 1)
    return full;
  for (size_t p = read_up_to + 1; p < k + text_length(end_quote); ++p)
    full.bytes[full.size++] = end_quote[p - k];
  return full;
}

constexpr bool end_quote_marks_what_it_reads(const char *end_quote) {
  char alphabet[probed_end_quote_at_most + 1] = {'x'};
  size_t letters = 1;
  for (size_t q = 0; end_quote[q] != '\0'; ++q) {
    bool known = false;
    for (size_t l = 0; l < letters; ++l)
      known = known || alphabet[l] == end_quote[q];
    if (!known)
      alphabet[letters++] = end_quote[q];
  }
  const size_t most = probed_character_at_most + text_length(end_quote) - 1;
  for (size_t length = 1; length <= probed_character_at_most; ++length)
    for (size_t size = length; size <= most; ++size) {
      size_t count = 1;
      for (size_t p = 0; p < size; ++p)
        count *= letters;
      for (size_t n = 0; n < count; ++n) {
        EndQuoteProbe probe{};
        probe.size = size;
        for (size_t p = 0, rest = n; p < size; ++p, rest /= letters)
          probe.bytes[p] = alphabet[rest % letters];
        for (size_t k = 0; k < length; ++k)
          for (bool measured : {false, true}) {
            const EndQuoteAnswer answer = end_quote_answer(probe, measured, end_quote, k, length);
            const EndQuoteProbe cut = cut_after(probe, answer.read_up_to);
            const EndQuoteProbe full = end_quote_after(probe, answer.read_up_to, end_quote, k);
            if (end_quote_answer(cut, measured, end_quote, k, length).starts != answer.starts ||
                end_quote_answer(full, measured, end_quote, k, length).starts != answer.starts)
              return false;
          }
      }
    }
  return true;
}

static_assert(
    [] {
      for (const char *end_quote : probed_end_quotes)
        if (text_length(end_quote) > probed_end_quote_at_most ||
            !end_quote_marks_what_it_reads(end_quote))
          return false;
      return true;
    }(),
    "end_quote_starts_at: whether the end quote starts at a character's byte depends on bytes "
    "past those that its effect is marked as reading");

} // namespace

inline constexpr auto told_apart_by_class = []<ByteClass byte_class>() {
  return follows_told_by_class<byte_class>;
};
QUOTING_ASSERT_EACH_CLASS_RULE(told_apart_by_class,
                               "tells the bytes after it apart by more than their class")

} // namespace verified
} // namespace quoting_engine
