// The quoting engine's copying steps verified at compile time against the
// rules (verified_fixed_stops.h) in the escaping kind, the end quote not at
// the character (verified_fixed_stops_end_quote.cpp takes it there); the
// object holds nothing.
#include "quoting/verified_fixed_stops.h"

namespace quoting_engine {
namespace verified {

QUOTING_ASSERT_STORED_OVER(false, PassAddition::none)

} // namespace verified
} // namespace quoting_engine
