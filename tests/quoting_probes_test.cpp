// The probes by which the quoting engine derives its tables from the rules,
// on rules made for the test: the state of the $'...' segment is tried open
// wherever a rule asks for it, at the end of the argument and after the
// bytes that the rule read, and only there. No rule of the engine reads the
// segment yet, so nothing else exercises that path.
#include <gtest/gtest.h>

#include "quoting/rules.h"

namespace quoting_engine {
namespace {

// Whether the probes find that the rule never opens a segment for the byte
// 'a' after another byte, in a shell pass with escapes, whatever follows it.
template <typename Rule> constexpr bool never_opens_a_segment(const Rule &rule) {
  const PassSetup setup = pass_setup_of(STYLE_SHELL_ESCAPE_ALWAYS, 0, true);
  const char bytes[] = {'x', 'a'};
  ProbeArgument arg = probe_argument(bytes, sizeof bytes);
  return holds_whatever_follows(
      arg, 1, 1,
      [&](const ProbeArgument &probe) {
        const CharacterAt at(probe.bytes, probe.end, 1, false);
        const auto read = [] { return CharacterReading{1, true, true}; };
        return rule(RuleContext(setup, at, 'a', probe.in_dollar_segment, read));
      },
      [](const Effect &effect) { return effect.segment != SegmentEffect::open; });
}

// Opens a segment where one is open already, and where the byte after it is
// of a class (a digit): the probe must try the open segment there.
constexpr auto opens_in_an_open_segment = [](const auto &context) {
  Effect effect = effect_of(1, true);
  if (context.in_dollar_segment(effect))
    effect.segment = SegmentEffect::open;
  return effect;
};

constexpr auto opens_before_a_digit_in_an_open_segment = [](const auto &context) {
  Effect effect = effect_of(1, true);
  if (context.at.class_after(effect, 1) == CLASS_DIGIT && context.in_dollar_segment(effect))
    effect.segment = SegmentEffect::open;
  return effect;
};

// Asks, and writes more where one is open, but opens none; and opens one
// where none is open, which the first probe meets.
constexpr auto asks_and_never_opens = [](const auto &context) {
  Effect effect = effect_of(1, true);
  if (context.in_dollar_segment(effect))
    write(effect, "'", 1);
  store(effect, 'a');
  return effect;
};

constexpr auto opens_where_none_is_open = [](const auto &context) {
  Effect effect = effect_of(1, true);
  if (!context.in_dollar_segment(effect))
    effect.segment = SegmentEffect::open;
  return effect;
};

TEST(RuleProbes, TryTheOpenSegmentWhereARuleAsks) {
  constexpr bool opens_in_open = never_opens_a_segment(opens_in_an_open_segment);
  constexpr bool opens_before_digit =
      never_opens_a_segment(opens_before_a_digit_in_an_open_segment);
  constexpr bool alike = never_opens_a_segment(asks_and_never_opens);
  constexpr bool opens_where_none = never_opens_a_segment(opens_where_none_is_open);
  EXPECT_FALSE(opens_in_open);
  EXPECT_FALSE(opens_before_digit);
  EXPECT_TRUE(alike);
  EXPECT_FALSE(opens_where_none);
}

} // namespace
} // namespace quoting_engine
