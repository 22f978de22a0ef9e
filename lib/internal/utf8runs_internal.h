// UTF-8 runs: the characters that a run of copied text takes, found one at
// a time by a scalar walk and thirty-two bytes a step by AVX2 kernels beside
// it, which stop wherever they cannot vouch for a character so that the walk
// decides there. The quoting engine's runs and their tests use them.
//
//   size_t end = utf8_copied_run_end(arg, from, size, plain, *set, stop,
//                                    [&] { return &nibbles; });
//   const unsigned char *lone = lone_bytes_end(at, last, end, members, taken);
#ifndef STAVEL_UTF8RUNS_INTERNAL_H
#define STAVEL_UTF8RUNS_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <uchar.h>

#include "mbdecode_internal.h"

// ---- Runs of characters -----------------------------------------------------

// A text that a run of copied characters must not take: the run ends before
// a character where it begins. It begins with a byte from 80 up (a caller's
// plain table covers ASCII ones), or is empty.
struct Utf8RunStop {
  const unsigned char *text;
  size_t length; // 0: none
};

// The character at `at`, before last, when a run copies it unchanged: a byte
// below 80 that plain marks, or a whole character of two bytes or more that
// is printable in the set's locale (which must be the calling thread's) and
// where stop does not begin. Its length, or 0 when it ends the run.
// True when stop begins at `at`, before last.
[[gnu::always_inline]] inline bool stop_begins_at(const unsigned char *at,
                                                  const unsigned char *last, Utf8RunStop stop) {
  return stop.length != 0 && *at == stop.text[0] && stop.length <= static_cast<size_t>(last - at) &&
         __builtin_memcmp(at, stop.text, stop.length) == 0;
}

template <typename PlainEntry>
[[gnu::always_inline]] inline size_t
utf8_copied_length(const unsigned char *at, const unsigned char *last, const PlainEntry *plain,
                   PrintableSet &set, Utf8RunStop stop) {
  unsigned byte = *at;
  if (byte < 0x80)
    return plain[byte] ? 1 : 0;
  if (stop_begins_at(at, last, stop))
    return 0;
  char32_t c;
  size_t length = decode_utf8_char(&c, at, static_cast<size_t>(last - at));
  if (length >= utf8_decoding::cut_short || !set_holds_printable(set, c))
    return 0;
  return length;
}

// ---- Runs of characters, thirty-two bytes at a time ------------------------

// The plain ASCII bytes of a run, as a vector step looks them up: bit h of
// by_low_nibble[l] is set when byte h * 16 + l is plain.
struct AsciiNibbleSet {
  unsigned char by_low_nibble[16];
};

template <typename PlainEntry> AsciiNibbleSet ascii_nibble_set_of(const PlainEntry *plain) {
  AsciiNibbleSet set{};
  for (unsigned byte = 0; byte < 0x80; ++byte)
    if (plain[byte])
      set.by_low_nibble[byte % 16] |= static_cast<unsigned char>(1u << (byte / 16));
  return set;
}

namespace utf8_vector_runs {

// A step reads thirty-two bytes; runs that are shorter go a character at a
// time.
constexpr size_t reach = 32;
// A run is handed to the steps once it has taken this many bytes one
// character at a time: short runs, as among binary data, never pay for them.
// The steps read the three bytes before where they begin.
constexpr size_t bytes_before_steps = 16;
static_assert(bytes_before_steps >= 3);

} // namespace utf8_vector_runs

// Whether this processor and system have the vector instructions that the
// steps use (AVX2, with BMI1); asked once.
bool utf8_vector_steps_available();

// Whether this processor has SSSE3, for the sixteen-byte steps of the runs
// that have them; asked once, with the question above.
bool sixteen_byte_steps_available();

// For the tests: the widest steps that the two questions above may answer
// yes for: none, so that the scalar twins run alone; sixteen bytes; or what
// the processor has.
enum class VectorStepsAllowed { none, sixteen_bytes, all };
void allow_vector_steps(VectorStepsAllowed allowed);

// From `at`, a character's start with at least `reach` bytes before last and
// three bytes of the run before it (which are read): the end of the
// characters that thirty-two-byte steps find utf8_copied_length would take,
// ASCII bytes looked up in plain. It stops before a character that it
// cannot vouch for (one that the run may still take: the caller asks
// utf8_copied_length there) and when fewer than `reach` bytes are left.
// Only when utf8_vector_steps_available().
const unsigned char *utf8_vector_run_end(const unsigned char *at, const unsigned char *last,
                                         const AsciiNibbleSet &plain, PrintableSet &set,
                                         Utf8RunStop stop);

// No steps of thirty-two bytes: the source of plain ASCII bytes for them
// that utf8_copied_run_end takes by default.
struct NoVectorSteps {
  const AsciiNibbleSet *operator()() const { return nullptr; }
};

// The end of the run of bytes from `from` on, below `end`, that are written
// unchanged in a UTF-8 locale by a pass whose plain ASCII bytes plain marks:
// the characters that utf8_copied_length takes. `from` when the byte there
// is none of them. plain is read only at bytes below 80. A long run goes on
// thirty-two bytes at a time where vector_plain(), asked only then, gives
// plain's ASCII bytes (null: no steps; only where they are available).
template <typename PlainEntry, typename VectorPlain = NoVectorSteps>
[[gnu::always_inline]] inline size_t
utf8_copied_run_end(const unsigned char *arg, size_t from, size_t end, const PlainEntry *plain,
                    PrintableSet &set, Utf8RunStop stop, VectorPlain vector_plain = {}) {
  using namespace utf8_vector_runs;
  // Pointers rather than indexes: on 32-bit x86 every register counts.
  const unsigned char *at = arg + from;
  const unsigned char *const last = arg + end;
  const unsigned char *steps_from =
      static_cast<size_t>(last - at) > bytes_before_steps ? at + bytes_before_steps : last;
  while (at < last) {
    if (at >= steps_from && static_cast<size_t>(last - at) >= reach) {
      const AsciiNibbleSet *nibbles = vector_plain();
      if (nibbles == nullptr) {
        steps_from = last;
      } else {
        at = utf8_vector_run_end(at, last, *nibbles, set, stop);
        if (at == last)
          break;
      }
    }
    size_t length = utf8_copied_length(at, last, plain, set, stop);
    if (length == 0)
      break;
    at += length;
  }
  return static_cast<size_t>(at - arg);
}

// ---- Runs of bytes that are characters alone -------------------------------

// True when byte, from C0 up, and next, a continuation byte (80 to BF), may
// begin a character of two bytes or more. Computed without a branch: on
// binary data either test alone would mispredict every few bytes.
constexpr bool may_start_long_character(unsigned byte, unsigned next) {
  unsigned lead = byte & (byte << 1);                   // bit 7: the top two bits are 11
  unsigned continuation = ~((next ^ 0x80) | next << 1); // bit 7: the top two bits are 10
  return (lead & continuation & 0x80) != 0;
}
static_assert(may_start_long_character(0xC2, 0x80) && may_start_long_character(0xFF, 0xBF) &&
              !may_start_long_character(0xBF, 0x80) && !may_start_long_character(0xC2, 0xC0) &&
              !may_start_long_character(0xC2, 0x7F));

// A set of byte values as a vector step looks them up: bit h % 8 of
// by_low_nibble[h / 8][l] is set when byte h * 16 + l is in it.
struct ByteNibbleSet {
  unsigned char by_low_nibble[2][16];
};

// The entry of a byte in the set, and its bit there.
constexpr unsigned char &nibble_entry_of(ByteNibbleSet &set, unsigned byte) {
  return set.by_low_nibble[byte / 128][byte % 16];
}
constexpr unsigned char nibble_bit_of(unsigned byte) {
  return static_cast<unsigned char>(1u << (byte / 16 % 8));
}

template <typename Entry> constexpr ByteNibbleSet byte_nibble_set_of(const Entry *members) {
  ByteNibbleSet set{};
  for (unsigned byte = 0; byte < 256; ++byte)
    if (members[byte])
      nibble_entry_of(set, byte) |= nibble_bit_of(byte);
  return set;
}

constexpr void take_out_of_nibble_set(ByteNibbleSet &set, unsigned byte) {
  nibble_entry_of(set, byte) &= static_cast<unsigned char>(~nibble_bit_of(byte));
}

// True when the byte at `at`, before end, that may start a long character
// with the byte after it begins one as the decoder reads it, or one that
// end cuts short. Any other such byte begins an invalid sequence, which is
// a byte alone: on binary data, half of the bytes that may start a long
// character.
inline bool begins_long_character(const unsigned char *at, const unsigned char *end) {
  char32_t c;
  return decode_utf8_char(&c, at, static_cast<size_t>(end - at)) != utf8_decoding::invalid;
}

// The characters of two and three bytes that a run of bytes alone takes in
// its stride (on binary data, one byte in thirty or so begins one): one that
// is not printable is written as its bytes, as the bytes alone are; a
// printable one is copied, and its place recorded, while there is room and
// where the stop text does not begin. Their printability is read from the
// locale's set; a character whose answer the set does not know yet ends the
// run, for the caller to find it.
struct TakenCharacters {
  PrintableSet *set;   // null: every such character ends the run
  bool copy_printable; // false: a printable one ends the run
  Utf8RunStop stop;
  const unsigned char *arg;
  size_t *copied_at; // from arg
  unsigned char *copied_length;
  unsigned *count;
  unsigned capacity;
};

// Takes the character c of two or three bytes at `at`, of an argument that
// ends at end, whose bytes after the first rest_taken says the run takes as
// bytes alone (as it must where the character is not printable): true when
// the run goes on after it.
inline bool take_character(const unsigned char *at, const unsigned char *end, size_t length,
                           char32_t c, TakenCharacters &taken, bool rest_taken) {
  using namespace printable_sets;
  if (taken.set == nullptr)
    return false;
  uint32_t answer = taken.set->words[c / characters_per_word].load(std::memory_order_relaxed) >>
                    (2 * (c % characters_per_word));
  if (!(answer & known_bit))
    return false;
  if (!(answer & printable_bit))
    return rest_taken;
  unsigned count = *taken.count;
  if (!taken.copy_printable || count == taken.capacity || stop_begins_at(at, end, taken.stop))
    return false;
  taken.copied_at[count] = static_cast<size_t>(at - taken.arg);
  taken.copied_length[count] = static_cast<unsigned char>(length);
  *taken.count = count + 1;
  return true;
}

// The walk of lone_bytes_end_by_byte from `at`, which takes no character
// that starts at or past until (at most last).
template <typename Entry>
const unsigned char *lone_bytes_walk(const unsigned char *at, const unsigned char *until,
                                     const unsigned char *last, const unsigned char *end,
                                     const Entry *members, TakenCharacters &taken) {
  for (; at < until && members[*at]; ++at) {
    if (!may_start_long_character(at[0], at[1]))
      continue;
    char32_t c = 0;
    size_t length = decode_utf8_char(&c, at, static_cast<size_t>(end - at));
    if (length == utf8_decoding::invalid)
      continue;
    if (length > 3 || length > static_cast<size_t>(last - at) ||
        !take_character(at, end, length, c, taken,
                        members[at[1]] && (length == 2 || members[at[2]])))
      break;
    at += length - 1;
  }
  return at;
}

// The scalar twin of lone_bytes_end: from `at`, byte by byte, the first
// byte before last that members leaves out or that begins a long character
// (begins_long_character) other than one of two or three bytes that taken
// takes whole before last, the argument ending at end, past last.
template <typename Entry>
const unsigned char *lone_bytes_end_by_byte(const unsigned char *at, const unsigned char *last,
                                            const unsigned char *end, const Entry *members,
                                            TakenCharacters &taken) {
  return lone_bytes_walk(at, last, last, end, members, taken);
}

namespace lone_byte_steps {

// A step reads thirty-two bytes, and the continuation bytes that its last
// leads need past them.
constexpr size_t reach = 32;
constexpr size_t read_past_step = 3;

} // namespace lone_byte_steps

// From `at` (which may be past last: then at), before last, of an argument
// that ends at end, past last: what lone_bytes_end_by_byte finds, found
// thirty-two bytes a step, the characters of two and three bytes taken as
// it takes them. A step stops at every byte from F0 up that the
// continuation bytes it needs follow, at a character of two or three bytes
// that it does not take and at one that ends past the step: the caller's
// loop byte by byte goes on from there. It stops when fewer than
// thirty-two bytes are left before last, or fewer than thirty-five before
// end. Only when utf8_vector_steps_available().
const unsigned char *lone_bytes_end(const unsigned char *at, const unsigned char *last,
                                    const unsigned char *end, const ByteNibbleSet &members,
                                    TakenCharacters &taken);

// What lone_bytes_end_by_byte finds, in steps where nibbles (null: none)
// gives members for them: each place where a step stops, the loop byte by
// byte takes the character there and hands the bytes after it back to the
// steps.
template <typename Entry>
const unsigned char *lone_bytes_run_end(const unsigned char *at, const unsigned char *last,
                                        const unsigned char *end, const Entry *members,
                                        const ByteNibbleSet *nibbles, TakenCharacters &taken) {
  using namespace lone_byte_steps;
  if (nibbles != nullptr)
    for (;;) {
      at = lone_bytes_end(at, last, end, *nibbles, taken);
      if (at >= last || static_cast<size_t>(last - at) < reach ||
          static_cast<size_t>(end - at) < reach + read_past_step)
        break;
      // The loop takes the character at `at`, or ends the run there.
      const unsigned char *after = lone_bytes_walk(at, at + 1, last, end, members, taken);
      if (after == at)
        break;
      at = after;
    }
  return lone_bytes_end_by_byte(at, last, end, members, taken);
}

#endif
