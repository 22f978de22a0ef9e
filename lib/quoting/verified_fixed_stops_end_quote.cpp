// The quoting engine's copying steps verified at compile time against the
// rules (verified_fixed_stops.h) in the escaping kind with the end quote at
// the character; the object holds nothing.
#include "quoting/verified_fixed_stops.h"

namespace quoting_engine {
namespace verified {

QUOTING_ASSERT_STORED_OVER(false, PassAddition::end_quote)

} // namespace verified
} // namespace quoting_engine
