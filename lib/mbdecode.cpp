#include "mbdecode.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "localeinfo.h"

namespace {

// The state of the callers that pass none; it carries over between them.
mbstate_t private_decode_state;

// The character set that private_decode_state was last used in, cut to the
// buffer. A state that holds part of a sequence belongs to its encoding: the
// C library aborts when another locale's conversion finds it.
constexpr size_t charset_name_capacity = 64;
char private_state_charset[charset_name_capacity];

// The private state, put back to the initial one when the LC_CTYPE character
// set differs from the last call's. A name too long for the buffer never
// compares equal, so such a state is always reset.
mbstate_t *private_state_for_current_charset() {
  const char *charset = current_charset_name();
  if (strncmp(charset, private_state_charset, charset_name_capacity) != 0) {
    memset(&private_decode_state, 0, sizeof private_decode_state);
    size_t length = 0;
    for (; length < charset_name_capacity - 1 && charset[length] != '\0'; ++length)
      private_state_charset[length] = charset[length];
    private_state_charset[length] = '\0';
  }
  return &private_decode_state;
}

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
  bool private_state = state == nullptr;
  if (private_state)
    state = private_state_for_current_charset();

  size_t result = mbrtoc32(char_out, bytes, byte_count, state);
  if (result < decode_from_state) {
    if (!mbsinit(state))
      memset(state, 0, sizeof *state);
    return result;
  }
  // After an invalid sequence the state is undefined; the callers that pass
  // none could not put it right, so it starts afresh for them.
  if (private_state && result == static_cast<size_t>(-1))
    memset(state, 0, sizeof *state);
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
