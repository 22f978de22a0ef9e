// The tables that the compiler derives from the quoting rules, made once for
// the whole build. The build's program quoting_derive (derive_tables.cpp)
// derives them, with every check at compile time of the rules that they
// rest on, and writes out the bytes of each (quoting_derived_tables.h, among
// the build's generated headers). Every other file reads the same constants
// back from those bytes (std::bit_cast), so that it neither derives nor
// checks them again, and folds them as constants as it would the derivation.
// Nothing outside the quoting module and its tests includes this header.
#ifndef STAVEL_QUOTING_DERIVED_H
#define STAVEL_QUOTING_DERIVED_H

#include <bit>
#include <cstddef>

namespace quoting_engine {

template <size_t size> struct DerivedBytes { unsigned char of[size]; };

} // namespace quoting_engine

// QUOTING_DERIVED(type, name, derivation) defines the constant name: derived
// in quoting_derive, read back from its bytes elsewhere.
#ifdef QUOTING_DERIVING
#define QUOTING_DERIVED(type, name, ...) inline constexpr type name = __VA_ARGS__;
#else
#include "quoting_derived_tables.h"
#define QUOTING_DERIVED(type, name, ...)                                                           \
  static_assert(sizeof(derived_bytes::name) == sizeof(type),                                       \
                #name ": the bytes written are not of the table's type");                          \
  inline constexpr type name = std::bit_cast<type>(derived_bytes::name);
#endif

#endif
