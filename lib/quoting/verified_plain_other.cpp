// The quoting engine's derived plain tables, verified at compile time
// against the rules (verified_plain.h) for the bytes of the "other" class,
// the most of all, in every reading; the object holds nothing.
#include "quoting/verified_plain.h"

namespace quoting_engine {
namespace verified {

static_assert(plain_whatever_follows<CLASS_OTHER>,
              "rule_other: a byte counted plain fares otherwise before some byte");
static_assert(plain_with_additions_together<CLASS_OTHER>,
              "rule_other: a byte plain with each addition fares otherwise with them together");

static_assert(octal_whatever_the_addition<PassAddition::extra_quoted> &&
                  octal_whatever_the_addition<PassAddition::end_quote> &&
                  octal_whatever_the_addition<PassAddition::trigraphs>,
              "rule_other: a character that starts an octal run fares otherwise with an addition "
              "to the pass");

} // namespace verified
} // namespace quoting_engine
