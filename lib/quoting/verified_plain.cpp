// The quoting engine's derived plain tables, verified at compile time
// against the rules (verified_plain.h) for every class but the "other" one,
// which verified_plain_other.cpp takes; the object holds nothing.
#include "quoting/verified_plain.h"

namespace quoting_engine {
namespace verified {

// The "other" class is verified in verified_plain_other.cpp, so that the two
// files compile beside each other.
inline constexpr auto plain_unless_other = []<ByteClass byte_class>() {
  if constexpr (byte_class == CLASS_OTHER)
    return true;
  else
    return plain_whatever_follows<byte_class>;
};
inline constexpr auto additions_together_unless_other = []<ByteClass byte_class>() {
  if constexpr (byte_class == CLASS_OTHER)
    return true;
  else
    return plain_with_additions_together<byte_class>;
};

QUOTING_ASSERT_EACH_CLASS_RULE(plain_unless_other,
                               "a byte counted plain fares otherwise before some byte")
QUOTING_ASSERT_EACH_CLASS_RULE(additions_together_unless_other,
                               "a byte plain with each addition fares otherwise with them together")

} // namespace verified
} // namespace quoting_engine
