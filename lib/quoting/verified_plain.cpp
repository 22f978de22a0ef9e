// The quoting engine's derived plain tables, verified at compile time
// against the rules (verified_plain.h) for every class but the "other" one,
// which verified_plain_other.cpp takes; the object holds nothing.
#include "quoting/verified_plain.h"

namespace quoting_engine {
namespace verified {

static_assert(plain_whatever_follows<CLASS_ALERT> && plain_whatever_follows<CLASS_BACKSPACE> &&
                  plain_whatever_follows<CLASS_VERTICAL_TAB> &&
                  plain_whatever_follows<CLASS_FORM_FEED>,
              "rule_c_control: a byte counted plain fares otherwise before some byte");
static_assert(plain_whatever_follows<CLASS_TAB> && plain_whatever_follows<CLASS_NEWLINE> &&
                  plain_whatever_follows<CLASS_CARRIAGE_RETURN>,
              "rule_word_break: a byte counted plain fares otherwise before some byte");
static_assert(plain_whatever_follows<CLASS_BACKSLASH>,
              "rule_backslash: a byte counted plain fares otherwise before some byte");
static_assert(plain_whatever_follows<CLASS_QUESTION_MARK>,
              "rule_question_mark: a byte counted plain fares otherwise before some byte");
static_assert(plain_whatever_follows<CLASS_SINGLE_QUOTE>,
              "rule_single_quote: a byte counted plain fares otherwise before some byte");
static_assert(plain_whatever_follows<CLASS_BLANK>,
              "rule_blank: a byte counted plain fares otherwise before some byte");
static_assert(plain_whatever_follows<CLASS_WORD_START>,
              "rule_word_start: a byte counted plain fares otherwise before some byte");
static_assert(plain_whatever_follows<CLASS_BRACE>,
              "rule_brace: a byte counted plain fares otherwise before some byte");
static_assert(plain_whatever_follows<CLASS_SHELL_SPECIAL> &&
                  plain_whatever_follows<CLASS_SPECIAL_TRIGRAPH_END>,
              "rule_shell_special: a byte counted plain fares otherwise before some byte");
static_assert(plain_whatever_follows<CLASS_PLAIN> &&
                  plain_whatever_follows<CLASS_PLAIN_TRIGRAPH_END> &&
                  plain_whatever_follows<CLASS_DIGIT>,
              "rule_plain: a byte counted plain fares otherwise before some byte");

static_assert(plain_with_additions_together<CLASS_ALERT> &&
                  plain_with_additions_together<CLASS_BACKSPACE> &&
                  plain_with_additions_together<CLASS_VERTICAL_TAB> &&
                  plain_with_additions_together<CLASS_FORM_FEED>,
              "rule_c_control: a byte plain with each addition fares otherwise with them together");
static_assert(
    plain_with_additions_together<CLASS_TAB> && plain_with_additions_together<CLASS_NEWLINE> &&
        plain_with_additions_together<CLASS_CARRIAGE_RETURN>,
    "rule_word_break: a byte plain with each addition fares otherwise with them together");
static_assert(plain_with_additions_together<CLASS_BACKSLASH>,
              "rule_backslash: a byte plain with each addition fares otherwise with them together");
static_assert(
    plain_with_additions_together<CLASS_QUESTION_MARK>,
    "rule_question_mark: a byte plain with each addition fares otherwise with them together");
static_assert(
    plain_with_additions_together<CLASS_SINGLE_QUOTE>,
    "rule_single_quote: a byte plain with each addition fares otherwise with them together");
static_assert(plain_with_additions_together<CLASS_BLANK>,
              "rule_blank: a byte plain with each addition fares otherwise with them together");
static_assert(
    plain_with_additions_together<CLASS_WORD_START>,
    "rule_word_start: a byte plain with each addition fares otherwise with them together");
static_assert(plain_with_additions_together<CLASS_BRACE>,
              "rule_brace: a byte plain with each addition fares otherwise with them together");
static_assert(
    plain_with_additions_together<CLASS_SHELL_SPECIAL> &&
        plain_with_additions_together<CLASS_SPECIAL_TRIGRAPH_END>,
    "rule_shell_special: a byte plain with each addition fares otherwise with them together");
static_assert(plain_with_additions_together<CLASS_PLAIN> &&
                  plain_with_additions_together<CLASS_PLAIN_TRIGRAPH_END> &&
                  plain_with_additions_together<CLASS_DIGIT>,
              "rule_plain: a byte plain with each addition fares otherwise with them together");
} // namespace verified
} // namespace quoting_engine
