// Quoting internals that the quoting module's tests look at: the engine with
// its rules alone, the state of the result-slot store, and the choice of
// quotation marks for a character-set name that the C library may never
// report (such as "utf-8" or "UTF8").
// Nothing outside the quoting module and its tests includes this header.
#ifndef STAVEL_QUOTING_INTERNAL_H
#define STAVEL_QUOTING_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "quoting.h"

// render_quoted without any of its accelerators: every character goes through
// its class rule. The same contract and, by definition, the same results; the
// tests and the fuzzer check render_quoted against it. (It is render_quoted
// with a flag bit of the engine's own, 1 << 30, which changes no result.)
size_t render_quoted_by_rules(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                              QuoteStyle style, int flags, const uint32_t *extra_quoted,
                              const char *open_quote, const char *close_quote);

// render_quoted with the record's fields, leaving errno as it found it:
// quote_into_buffer, which ends in it. Hidden, so that the front end jumps
// to it, with no frame of its own.
[[gnu::visibility("hidden")]] size_t render_record_keeping_errno(char *buffer, size_t buffer_size,
                                                                 const char *arg, size_t arg_size,
                                                                 const QuotingOptions *record);

// render_quoted, leaving errno as it found it: the slots' first call.
[[gnu::visibility("hidden")]] size_t
render_keeping_errno(char *buffer, size_t buffer_size, const char *arg, size_t arg_size,
                     QuoteStyle style, int flags, const uint32_t *extra_quoted,
                     const char *open_quote, const char *close_quote);

// Number of records in the slot vector: 1 in the initial state.
int quote_slot_store_count();

// Capacity of slot's buffer (0 for a slot never used); slot must be below
// quote_slot_store_count().
size_t quote_slot_store_capacity(int slot);

// True when slot 0 uses the static 256-byte buffer of the initial state.
bool quote_slot_store_uses_initial_buffer();

// The mark that locale_quote_mark gives when the LC_CTYPE character set is
// named charset_name: the opening one when message_id starts with a grave
// accent, else the closing one. Never null; the strings are constant.
const char *charset_quote_mark(const char *charset_name, const char *message_id, QuoteStyle style);

#endif
