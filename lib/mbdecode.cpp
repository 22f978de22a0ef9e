#include "mbdecode.h"

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <langinfo.h>
#include <locale.h>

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
// locale's name and character set, in case one locale's data is freed and
// another's comes to lie at the same address.

namespace {

enum SetState { set_free, set_ready };

// Constant-initialised, so that the sets' pages stay untouched until used.
constinit PrintableSet printable_set_store[printable_sets::set_count];

bool set_is_for(const PrintableSet &set, const CtypeIdentity &locale) {
  return set.state.load(std::memory_order_acquire) == set_ready &&
         ctype_identity_is(locale, set.class_table, set.locale_name, set.charset_name);
}

// The set of the locale, and whether a set was still free at the look.
struct SetSearch {
  PrintableSet *set;
  bool set_left;
};

// Sets are never given back, so once none is free, a locale that has none
// never will: its passes find that out from this look alone, with no lock.
SetSearch find_set(const CtypeIdentity &locale) {
  bool set_left = false;
  for (PrintableSet &set : printable_set_store) {
    if (set_is_for(set, locale))
      return {&set, true};
    set_left |= set.state.load(std::memory_order_relaxed) == set_free;
  }
  return {nullptr, set_left};
}

bool fits_a_set(const CtypeIdentity &locale) {
  using namespace printable_sets;
  return strlen(locale.name) < name_capacity && strlen(locale.charset) < charset_capacity;
}

// A free set made the locale's; none when no set is free.
PrintableSet *claim_free_set(const CtypeIdentity &locale) {
  for (PrintableSet &set : printable_set_store) {
    if (set.state.load(std::memory_order_relaxed) != set_free)
      continue;
    copy_fitting(set.locale_name, locale.name);
    copy_fitting(set.charset_name, locale.charset);
    set.class_table = locale.class_table;
    set.state.store(set_ready, std::memory_order_release);
    return &set;
  }
  return nullptr;
}

} // namespace

// Which process holds the claim on the free sets, 0 when none does. Sets
// are claimed one at a time, so that threads that come to a locale at the
// same moment do not take one each. A thread that finds the claim taken does
// not wait: its pass goes without a set, and a later one takes it. A claim
// that names another process was held by one of the parent's threads at a
// fork; nothing in the child will ever give it back, so the child takes it
// over (the parent's half-made set is still marked free, and is made again).
// Where getpid cannot be found, every process is -1 and nothing is taken
// over: a child then goes without new sets.
std::atomic<pid_t> printable_sets::claim_holder{0};

namespace {

PrintableSet *claim_set(const CtypeIdentity &locale) {
  pid_t self = libc_internals::process_id();
  std::atomic<pid_t> &claim = printable_sets::claim_holder;
  pid_t holder = claim.load(std::memory_order_relaxed);
  if (holder == self || !claim.compare_exchange_strong(holder, self, std::memory_order_acquire,
                                                       std::memory_order_relaxed))
    return nullptr;
  // A claim made since the look may have been for the same locale; and the
  // locale must still be the thread's, whole: its three parts were read at
  // three moments, and a setlocale in between would mix two locales.
  SetSearch search = find_set(locale);
  PrintableSet *set = search.set;
  if (set == nullptr && ctype_locale_is(locale))
    set = claim_free_set(locale);
  claim.store(0, std::memory_order_release);
  return set;
}

} // namespace

bool ctype_locale_is(const CtypeIdentity &locale) {
  CtypeIdentity now = thread_ctype_identity();
  return ctype_identity_is(now, locale.class_table, locale.name, locale.charset);
}

PrintableSet *printable_set_of_locale(const CtypeIdentity &locale) {
  SetSearch search = find_set(locale);
  if (search.set != nullptr || !search.set_left || !fits_a_set(locale))
    return search.set;
  return claim_set(locale);
}

PrintableSet *printable_set_of_current_locale() {
  return printable_set_of_locale(thread_ctype_identity());
}

unsigned printable_set_number(const PrintableSet &set) {
  return static_cast<unsigned>(&set - printable_set_store);
}

// ---- Fills --------------------------------------------------------------------
//
// A thread's own locale (uselocale) cannot change under it. The global one
// can, at any moment, by another thread's setlocale; and the C library's
// answers during a fill are then partly the old locale's and partly the new
// one's. setlocale counts its changes: a fill that began and ended with the
// same count, in the set's locale both times, read one locale throughout.
// Comparing the locale alone would not do: it may go from A to B and back
// to A during the fill. Where the C library keeps no count, fills on the
// global locale are not kept.

FillWitness begin_fill(const PrintableSet &set) {
  FillWitness witness{};
  witness.on_global_locale = uselocale(nullptr) == LC_GLOBAL_LOCALE;
  const int *count = witness.on_global_locale ? catalogue_change_count() : nullptr;
  if (count != nullptr)
    witness.changes = __atomic_load_n(count, __ATOMIC_ACQUIRE);
  witness.in_set_locale = (!witness.on_global_locale || count != nullptr) &&
                          ctype_locale_is({set.class_table, set.locale_name, set.charset_name});
  return witness;
}

bool fill_stays(const PrintableSet &set, const FillWitness &witness) {
  if (!witness.in_set_locale)
    return false;
  if (!witness.on_global_locale)
    return true;
  // The fill's reads come before the second look at the count and the table.
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  return __atomic_load_n(catalogue_change_count(), __ATOMIC_RELAXED) == witness.changes &&
         libc_internals::thread_class_table() == set.class_table;
}

bool find_printable_page(PrintableSet &set, char32_t c) {
  using namespace printable_sets;
  FillWitness witness = begin_fill(set);
  if (!witness.in_set_locale)
    return iswprint(static_cast<wint_t>(c)) != 0;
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
  if (fill_stays(set, witness))
    for (unsigned word = 0; word < page_words; ++word)
      set.words[first / characters_per_word + word].store(found[word], std::memory_order_relaxed);
  unsigned offset = c - first;
  return (found[offset / characters_per_word] >> (2 * (offset % characters_per_word))) &
         printable_bit;
}
