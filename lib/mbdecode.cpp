#include "mbdecode.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "localeinfo.h"

namespace {

// The state of the callers that pass none; it carries over between them.
mbstate_t private_decode_state;

// mbrtoc32's result for a character taken from the state without input.
constexpr size_t decode_from_state = static_cast<size_t>(-3);

} // namespace

// A complete character always leaves the state initial, so a caller may walk
// a string without ever resetting it. In the "C" and "POSIX" locales every
// byte is a character of its own value, whatever the C library thinks of it;
// errno keeps what mbrtoc32 stored there even then.
size_t decode_multibyte_char(char32_t *char_out, const char *bytes, size_t byte_count,
                             mbstate_t *state) {
  if (bytes == nullptr) {
    char_out = nullptr;
    bytes = "";
    byte_count = 1;
  }
  if (state == nullptr)
    state = &private_decode_state;

  size_t result = mbrtoc32(char_out, bytes, byte_count, state);
  if (result < decode_from_state) {
    if (!mbsinit(state))
      memset(state, 0, sizeof *state);
    return result;
  }
  // Callers count every result as bytes consumed; a character that used no
  // input would make them lose their place.
  if (result == decode_from_state)
    abort();

  if (byte_count == 0 || locale_is_nontrivial(LC_CTYPE))
    return result;
  if (char_out != nullptr)
    *char_out = static_cast<unsigned char>(bytes[0]);
  return 1;
}
