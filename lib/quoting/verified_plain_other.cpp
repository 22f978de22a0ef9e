// The quoting engine's derived plain tables, verified at compile time
// against the rules (verified_plain.h) for the bytes of the "other" class,
// the most of all, in every reading; the object holds nothing.
#include "quoting/verified_plain.h"

namespace quoting_engine {
namespace verified {

static_assert(plain_whatever_follows<CLASS_OTHER>,
              "rule_other: a byte counted plain fares otherwise before some byte");

} // namespace verified
} // namespace quoting_engine
