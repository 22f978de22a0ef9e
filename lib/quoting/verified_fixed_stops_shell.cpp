// The quoting engine's copying steps verified at compile time against the
// rules (verified_fixed_stops.h) in the shell's quoted kinds where a single quote's effect is
// known; the object holds nothing.
#include "quoting/verified_fixed_stops.h"

namespace quoting_engine {
namespace verified {

static_assert(stored_over<true, CLASS_NUL>, WRITTEN_SHORTER("rule_nul"));
static_assert(stored_over<true, CLASS_ALERT> && stored_over<true, CLASS_BACKSPACE> &&
                  stored_over<true, CLASS_VERTICAL_TAB> && stored_over<true, CLASS_FORM_FEED>,
              WRITTEN_SHORTER("rule_c_control"));
static_assert(stored_over<true, CLASS_TAB> && stored_over<true, CLASS_NEWLINE> &&
                  stored_over<true, CLASS_CARRIAGE_RETURN>,
              WRITTEN_SHORTER("rule_word_break"));
static_assert(stored_over<true, CLASS_BACKSLASH>, WRITTEN_SHORTER("rule_backslash"));
static_assert(stored_over<true, CLASS_QUESTION_MARK>, WRITTEN_SHORTER("rule_question_mark"));
static_assert(stored_over<true, CLASS_SINGLE_QUOTE>, WRITTEN_SHORTER("rule_single_quote"));
static_assert(stored_over<true, CLASS_BLANK>, WRITTEN_SHORTER("rule_blank"));
static_assert(stored_over<true, CLASS_WORD_START>, WRITTEN_SHORTER("rule_word_start"));
static_assert(stored_over<true, CLASS_BRACE>, WRITTEN_SHORTER("rule_brace"));
static_assert(stored_over<true, CLASS_SHELL_SPECIAL> &&
                  stored_over<true, CLASS_SPECIAL_TRIGRAPH_END>,
              WRITTEN_SHORTER("rule_shell_special"));
static_assert(stored_over<true, CLASS_PLAIN> && stored_over<true, CLASS_PLAIN_TRIGRAPH_END> &&
                  stored_over<true, CLASS_DIGIT>,
              WRITTEN_SHORTER("rule_plain"));
static_assert(stored_over<true, CLASS_OTHER>, WRITTEN_SHORTER("rule_other"));

} // namespace verified
} // namespace quoting_engine
