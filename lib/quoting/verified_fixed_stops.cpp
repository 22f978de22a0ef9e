// The quoting engine's copying steps, verified at compile time against the
// rules: they write the end quote of one byte among the plain bytes around
// it (copy_in_steps in runs.h) and may leave stray bytes past their output,
// up to a step's, that the output of the step's bytes or more left after
// them stores over. That holds where no character of the escaping kind is
// written shorter than its bytes and none starts the pass over. Every byte
// of every class, alone and, from 80 up, as the lead of two bytes before a
// trailing byte of every class, is rendered here in every set-up of the kind
// that writes its quotes and escapes, in every reading, first and inside, at
// the end of the argument and before a byte of every class, with the end
// quote at it and not; the object holds nothing.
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

template <PassAddition addition, ByteClass byte_class, int reading_index, bool inside,
          unsigned quarter>
constexpr bool stray_bytes_stored_over() {
  const PassKindTraits traits = make_pass_kind_traits(KIND_ESCAPING, addition);
  const EveryByte every_byte;
  const bool ends_quote = addition == PassAddition::end_quote;
  for (int s = 0; s < traits.setup_count; ++s) {
    if (!writes_quotes_and_escapes(traits.setups[s]))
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

// One constant expression for each addition, class, reading, place and
// quarter of the byte values, within the compilers' limit on the steps of
// one.
template <PassAddition addition, ByteClass byte_class, int reading_index, bool inside,
          unsigned quarter>
inline constexpr bool stored_over_in_quarter =
    stray_bytes_stored_over<addition, byte_class, reading_index, inside, quarter>();

template <PassAddition addition, ByteClass byte_class, int reading_index, bool inside>
inline constexpr bool stored_over_at =
    stored_over_in_quarter<addition, byte_class, reading_index, inside, 0>
        &&stored_over_in_quarter<addition, byte_class, reading_index, inside, 1>
            &&stored_over_in_quarter<addition, byte_class, reading_index, inside, 2>
                &&stored_over_in_quarter<addition, byte_class, reading_index, inside, 3>;

template <ByteClass byte_class, int reading_index>
inline constexpr bool stored_over_in =
    stored_over_at<PassAddition::none, byte_class, reading_index, false>
        &&stored_over_at<PassAddition::none, byte_class, reading_index, true>
            &&stored_over_at<PassAddition::end_quote, byte_class, reading_index, false>
                &&stored_over_at<PassAddition::end_quote, byte_class, reading_index, true>;

// The rule of the "other" class alone asks how the locale reads a byte.
template <ByteClass byte_class> constexpr bool stored_over_with() {
  if constexpr (byte_class == CLASS_OTHER)
    return stored_over_in<byte_class, 0> && stored_over_in<byte_class, 1> &&
           stored_over_in<byte_class, 2>;
  else
    return stored_over_in<byte_class, 0>;
}

template <ByteClass byte_class> inline constexpr bool stored_over = stored_over_with<byte_class>();

#define WRITTEN_SHORTER(rule)                                                                      \
  rule ": a character of the escaping kind is written shorter than its bytes, or starts the "      \
       "pass over, where the copying steps leave stray bytes for the output to store over"

static_assert(stored_over<CLASS_NUL>, WRITTEN_SHORTER("rule_nul"));
static_assert(stored_over<CLASS_ALERT> && stored_over<CLASS_BACKSPACE> &&
                  stored_over<CLASS_VERTICAL_TAB> && stored_over<CLASS_FORM_FEED>,
              WRITTEN_SHORTER("rule_c_control"));
static_assert(stored_over<CLASS_TAB> && stored_over<CLASS_NEWLINE> &&
                  stored_over<CLASS_CARRIAGE_RETURN>,
              WRITTEN_SHORTER("rule_word_break"));
static_assert(stored_over<CLASS_BACKSLASH>, WRITTEN_SHORTER("rule_backslash"));
static_assert(stored_over<CLASS_QUESTION_MARK>, WRITTEN_SHORTER("rule_question_mark"));
static_assert(stored_over<CLASS_SINGLE_QUOTE>, WRITTEN_SHORTER("rule_single_quote"));
static_assert(stored_over<CLASS_BLANK>, WRITTEN_SHORTER("rule_blank"));
static_assert(stored_over<CLASS_WORD_START>, WRITTEN_SHORTER("rule_word_start"));
static_assert(stored_over<CLASS_BRACE>, WRITTEN_SHORTER("rule_brace"));
static_assert(stored_over<CLASS_SHELL_SPECIAL> && stored_over<CLASS_SPECIAL_TRIGRAPH_END>,
              WRITTEN_SHORTER("rule_shell_special"));
static_assert(stored_over<CLASS_PLAIN> && stored_over<CLASS_PLAIN_TRIGRAPH_END> &&
                  stored_over<CLASS_DIGIT>,
              WRITTEN_SHORTER("rule_plain"));
static_assert(stored_over<CLASS_OTHER>, WRITTEN_SHORTER("rule_other"));

#undef WRITTEN_SHORTER

} // namespace verified
} // namespace quoting_engine
