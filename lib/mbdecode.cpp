#include "mbdecode.h"

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <langinfo.h>

#include "libc_internal.h"
#include "localeinfo.h"
#include "localeinfo_internal.h"
#include "mbdecode_internal.h"

namespace {

// The state of the callers that pass none; it carries over between them.
mbstate_t private_decode_state;

// The character set that private_decode_state was last used in, or "" when
// its name did not fit. A state that holds part of a sequence belongs to its
// encoding: the C library aborts when another locale's conversion finds it.
constexpr size_t charset_name_capacity = 64;
char private_state_charset[charset_name_capacity];

// The private state, put back to the initial one when the LC_CTYPE character
// set differs from the last call's. A name too long for the buffer leaves ""
// there, which no character set's name is (current_charset_name never gives
// it), so such a state is always reset.
mbstate_t *private_state_for_current_charset() {
  const char *charset = current_charset_name();
  if (strcmp(charset, private_state_charset) != 0) {
    memset(&private_decode_state, 0, sizeof private_decode_state);
    if (!copy_fitting(private_state_charset, charset))
      private_state_charset[0] = '\0';
  }
  return &private_decode_state;
}

// mbrtoc32's result for a character taken from the state without input.
constexpr size_t decode_from_state = static_cast<size_t>(-3);

// mbrtoc32 on the state, which a complete character leaves initial. The
// result (size_t)-3 ends the process: callers count every result as bytes
// consumed, and a character that used no input would make them lose their
// place.
size_t decode_in_state(char32_t *char_out, const char *bytes, size_t byte_count, mbstate_t *state) {
  size_t result = mbrtoc32(char_out, bytes, byte_count, state);
  if (result < decode_from_state) {
    if (!mbsinit(state))
      memset(state, 0, sizeof *state);
  } else if (result == decode_from_state) {
    abort();
  }
  return result;
}

// An invalid or cut-short result, or the first byte as a character of its
// own value when bytes are characters (the "C" and "POSIX" locales).
size_t fall_back_to_bytes(char32_t *char_out, const char *bytes, size_t result,
                          bool bytes_are_characters) {
  if (!bytes_are_characters)
    return result;
  if (char_out != nullptr)
    *char_out = static_cast<unsigned char>(bytes[0]);
  return 1;
}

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

  size_t result = decode_in_state(char_out, bytes, byte_count, state);
  if (result < decode_from_state)
    return result;
  // After an invalid sequence the state is undefined; the callers that pass
  // none could not put it right, so it starts afresh for them.
  if (private_state && result == static_cast<size_t>(-1))
    memset(state, 0, sizeof *state);
  return fall_back_to_bytes(char_out, bytes, result,
                            byte_count != 0 && !locale_is_nontrivial(LC_CTYPE));
}

size_t decode_multibyte_char_decided(char32_t *char_out, const char *bytes, size_t byte_count,
                                     mbstate_t *state, bool bytes_are_characters) {
  size_t result = decode_in_state(char_out, bytes, byte_count, state);
  if (result < decode_from_state)
    return result;
  return fall_back_to_bytes(char_out, bytes, result, byte_count != 0 && bytes_are_characters);
}

// ---- Printability -----------------------------------------------------------
//
// A set is known by the LC_CTYPE data that iswprint reads: the address of its
// class table, which differs between the locales loaded at one time, and the
// locale's name, in case one locale's data is freed and another's comes to
// lie at the same address.

namespace {

enum SetState { set_free, set_ready };

// Constant-initialised, so that the sets' pages stay untouched until used.
constinit PrintableSet printable_set_store[printable_sets::set_count];

// Both read the calling thread's locale, as iswprint does.
const void *current_class_table() { return libc_internals::thread_class_table(); }
const char *current_ctype_name() { return thread_locale_name(LC_CTYPE); }

bool set_is_for(const PrintableSet &set, const void *class_table, const char *name) {
  return set.state.load(std::memory_order_acquire) == set_ready && set.class_table == class_table &&
         strcmp(set.locale_name, name) == 0;
}

// Sets are claimed one at a time, so that threads that come to a locale at
// the same moment share one set instead of taking one each. A claim is a
// few hundred instructions: the others wait for it.
std::atomic<int> claim_in_progress{0};

PrintableSet *find_set(const void *class_table, const char *name) {
  for (PrintableSet &set : printable_set_store)
    if (set_is_for(set, class_table, name))
      return &set;
  return nullptr;
}

// A free set made the locale's: none when no set is free or when the name is
// too long for one.
PrintableSet *claim_free_set(const void *class_table, const char *name) {
  for (PrintableSet &set : printable_set_store) {
    if (set.state.load(std::memory_order_relaxed) != set_free)
      continue;
    if (!copy_fitting(set.locale_name, name))
      return nullptr;
    set.class_table = class_table;
    set.state.store(set_ready, std::memory_order_release);
    return &set;
  }
  return nullptr;
}

PrintableSet *claim_set(const void *class_table, const char *name) {
  while (claim_in_progress.exchange(1, std::memory_order_acquire) != 0)
    __builtin_ia32_pause();
  // The claim that this one waited for may have been for the same locale.
  PrintableSet *set = find_set(class_table, name);
  if (set == nullptr)
    set = claim_free_set(class_table, name);
  claim_in_progress.store(0, std::memory_order_release);
  return set;
}

} // namespace

PrintableSet *printable_set_of_current_locale() {
  const void *class_table = current_class_table();
  const char *name = current_ctype_name();
  PrintableSet *set = find_set(class_table, name);
  return set != nullptr ? set : claim_set(class_table, name);
}

unsigned printable_set_number(const PrintableSet &set) {
  return static_cast<unsigned>(&set - printable_set_store);
}

bool find_printable_page(PrintableSet &set, char32_t c) {
  using namespace printable_sets;
  constexpr unsigned page_words = page_size / characters_per_word;
  char32_t first = c - c % page_size;
  uint32_t found[page_words];
  for (unsigned word = 0; word < page_words; ++word) {
    uint32_t answers = 0;
    for (unsigned k = 0; k < characters_per_word; ++k) {
      wint_t character = static_cast<wint_t>(first + word * characters_per_word + k);
      uint32_t printable = iswprint(character) != 0 ? printable_bit : 0;
      answers |= (known_bit | printable) << (2 * k);
    }
    found[word] = answers;
  }
  // Answers found while another thread changed the global locale would be
  // that locale's: they are kept only when the locale has stayed.
  if (current_class_table() == set.class_table)
    for (unsigned word = 0; word < page_words; ++word)
      set.words[first / characters_per_word + word].store(found[word], std::memory_order_relaxed);
  unsigned offset = c - first;
  return (found[offset / characters_per_word] >> (2 * (offset % characters_per_word))) &
         printable_bit;
}
