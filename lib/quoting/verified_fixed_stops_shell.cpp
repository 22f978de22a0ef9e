// The quoting engine's copying steps verified at compile time against the
// rules (verified_fixed_stops.h) in the shell's quoted kinds where a single quote's effect is
// known; the object holds nothing.
#include "quoting/verified_fixed_stops.h"

namespace quoting_engine {
namespace verified {

QUOTING_ASSERT_STORED_OVER(true, PassAddition::none)
QUOTING_ASSERT_STORED_OVER(true, PassAddition::end_quote)

} // namespace verified
} // namespace quoting_engine
