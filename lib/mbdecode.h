// Multibyte decoding: mbrtoc32 with a private state for callers that pass
// none, the state reset after each complete character, and in the "C" and
// "POSIX" locales every undecodable byte taken as the character of its value.
//
//   char32_t c; size_t n = decode_multibyte_char(&c, p, end - p, &state);
#ifndef STAVEL_MBDECODE_H
#define STAVEL_MBDECODE_H

#include <cstddef>
#include <cwchar>
#include <uchar.h>

// Results as mbrtoc32's; (size_t)-3 is never returned (it aborts). A null
// state selects the private one, which starts afresh after a result of
// (size_t)-1 and when the LC_CTYPE character set is not the one of its last
// use, so that a sequence cut short is never carried into another encoding.
// A null bytes decodes a NUL without storing it, as mbrtoc32 defines, which
// puts a state holding no partial character back to initial. After a
// complete character the state is initial. errno is left as mbrtoc32 left
// it, also when the byte-wise fallback succeeds.
size_t decode_multibyte_char(char32_t *char_out, const char *bytes, size_t byte_count,
                             mbstate_t *state);

#endif
