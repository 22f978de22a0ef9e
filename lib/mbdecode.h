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

// Results as mbrtoc32's; (size_t)-3 is never returned (it aborts).
size_t decode_multibyte_char(char32_t *char_out, const char *bytes, size_t byte_count,
                             mbstate_t *state);

#endif
