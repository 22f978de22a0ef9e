// quoting_derive: the program of the build that derives the quoting engine's
// tables from its rules at compile time, with every check of them, and
// writes out their bytes as a header (derived.h), on standard output.
#define QUOTING_DERIVING
#include "quoting/runs.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace quoting_engine;

template <typename T> void put(const char *name, const T &table) {
  unsigned char bytes[sizeof table];
  memcpy(bytes, &table, sizeof table);
  printf("inline constexpr DerivedBytes<%zu> %s = {{", sizeof table, name);
  for (size_t k = 0; k < sizeof table; ++k)
    printf(k % 32 == 0 ? "\n    %u," : "%u,", bytes[k]);
  printf("\n}};\n");
}

} // namespace

#define PUT(name) put(#name, name)

int main() {
  printf("// The quoting engine's derived tables, written by quoting_derive: made by the\n"
         "// build, not edited.\n"
         "namespace quoting_engine {\n"
         "namespace derived_bytes {\n");
  PUT(hidden_byte_table);
  PUT(counting_quote_effect);
  PUT(bare_single_quote_starts_over);
  PUT(literal_plain_bytes);
  PUT(shell_bare_plain_bytes);
  PUT(shell_quoted_plain_bytes);
  PUT(shell_unsafe_escapes_plain_bytes);
  PUT(shell_unsafe_multibyte_plain_bytes);
  PUT(shell_unsafe_single_byte_plain_bytes);
  PUT(shell_unsafe_utf8_plain_bytes);
  PUT(escaping_plain_bytes);
  PUT(derived);
  PUT(plain_unless_extra_quoted);
  PUT(plain_unless_end_quote);
  PUT(plain_with_trigraphs);
  PUT(end_quote_effects);
  PUT(octal_starts);
  printf("} // namespace derived_bytes\n"
         "} // namespace quoting_engine\n");
  return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
}
