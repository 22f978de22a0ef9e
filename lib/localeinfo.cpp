#include "localeinfo.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

#include "libc_internal.h"
#include "localeinfo_internal.h"

namespace {

// Room for a locale name of up to 256 bytes and its NUL.
constexpr size_t locale_name_buffer_size = 257;

// Folds A-Z alone, so that the comparison means the same in every locale.
unsigned char fold_ascii_capital(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
}

const char *query_langinfo(nl_item item) { return nl_langinfo(item); }

// The working halves of copy_locale_name and query_locale_name. The process
// has one thread, so the public entries reach them without taking a lock.

const char *query_locale_name_unlocked(int category) { return setlocale(category, nullptr); }

int copy_locale_name_unlocked(int category, char *name_buffer, size_t buffer_size) {
  const char *name = setlocale(category, nullptr);
  if (name == nullptr) {
    if (buffer_size > 0)
      name_buffer[0] = '\0';
    return EINVAL;
  }
  size_t length = strlen(name);
  if (length < buffer_size) {
    memcpy(name_buffer, name, length + 1);
    return 0;
  }
  if (buffer_size > 0) {
    memcpy(name_buffer, name, buffer_size - 1);
    name_buffer[buffer_size - 1] = '\0';
  }
  return ERANGE;
}

} // namespace

int ascii_casecmp(const char *left, const char *right) {
  if (left == right)
    return 0;
  for (size_t index = 0;; ++index) {
    unsigned char left_byte = fold_ascii_capital(static_cast<unsigned char>(left[index]));
    unsigned char right_byte = fold_ascii_capital(static_cast<unsigned char>(right[index]));
    if (left_byte == '\0' || left_byte != right_byte)
      return left_byte - right_byte;
  }
}

const char *current_charset_name() {
  const char *name = query_langinfo(CODESET);
  if (name == nullptr || name[0] == '\0')
    return "ASCII";
  return name;
}

namespace {

// The rule of both questions on a locale's name, once it could be read whole.
bool names_a_nontrivial_locale(const char *name) {
  return strcmp(name, "C") != 0 && strcmp(name, "POSIX") != 0;
}

} // namespace

bool locale_is_nontrivial(int category) {
  char name[locale_name_buffer_size];
  if (copy_locale_name(category, name, sizeof name) != 0)
    return false;
  return names_a_nontrivial_locale(name);
}

int copy_locale_name(int category, char *name_buffer, size_t buffer_size) {
  return copy_locale_name_unlocked(category, name_buffer, buffer_size);
}

const char *query_locale_name(int category) { return query_locale_name_unlocked(category); }

// ---- Catalogue contexts ----------------------------------------------------
//
// The C library counts the changes that can give a lookup another answer in
// _nl_msg_cat_cntr: a binding or code set of a domain, the default domain, a
// setlocale. What the count does not follow, a thread's own locale
// (uselocale) and LANGUAGE, is compared by its text.

namespace {

// Looked up on first use rather than imported, so that programs that never
// keep a lookup do not pay for the symbol at start-up. Null where the C
// library keeps no such count: then no context is ever recorded. A lookup
// that found none is kept too, as the address of no_change_count, so that
// it is not repeated on every call.
std::atomic<const int *> catalogue_change_count_address;
const int no_change_count = 0;

} // namespace

const int *catalogue_change_count() {
  const int *found = catalogue_change_count_address.load(std::memory_order_relaxed);
  if (found == nullptr) {
    found = libc_internals::find_catalogue_change_count();
    if (found == nullptr)
      found = &no_change_count;
    catalogue_change_count_address.store(found, std::memory_order_relaxed);
  }
  return found == &no_change_count ? nullptr : found;
}

namespace {

int read_change_count(const int *count) { return __atomic_load_n(count, __ATOMIC_RELAXED); }

constexpr char language_prefix[] = "LANGUAGE=";
constexpr unsigned language_prefix_length = sizeof language_prefix - 1;

// Byte by byte, so that nothing past the NUL of a shorter entry is read.
[[gnu::noinline]] bool is_language_entry(const char *entry) {
  for (unsigned index = 0; index < language_prefix_length; ++index)
    if (entry[index] != language_prefix[index])
      return false;
  return true;
}

// Whether the walk for LANGUAGE stops at this entry: the end, or the entry.
// The first byte rules out nearly every other entry, the second those of
// LANG and LC_*; the rest of the name is compared out of line, so that the
// walk keeps its registers.
inline bool ends_language_walk(const char *entry) {
  return entry == nullptr || (entry[0] == 'L' && entry[1] == 'A' && is_language_entry(entry));
}

// LANGUAGE as the lookups read it, and where: no value when unset, and in
// the "C" locale of LC_MESSAGES, where they ignore it (programs that never
// set a locale run in "C"). The environment may be null (clearenv).
struct LanguageRead {
  const char *value;
  char *const *environment;
  unsigned index;
  const char *entry;
};

LanguageRead language_read_in(const char *messages_locale) {
  if (strcmp(messages_locale, "C") == 0)
    return {};
  char *const *entries = libc_internals::environment();
  if (entries == nullptr)
    return {};
  unsigned index = language_entry_index(entries);
  const char *entry = entries[index];
  return {entry == nullptr ? nullptr : entry + language_prefix_length, entries, index, entry};
}

// Whether LANGUAGE is as recorded, in a messages locale that is not "C".
// Found, it is looked for at its place first: there the check costs what
// the entry's text costs, whatever the size of the environment. That place
// still holds the entry that getenv reads as long as the array is the same
// and holds the same entry there, by what the C library's functions do to
// the array: setenv and putenv of LANGUAGE put their entry in the slot of
// the first one; of another name, in that name's slot or after the last
// entry (in place or in a new array); unsetenv takes entries out and moves
// the later ones down in the same array, so that a removal ahead of the kept
// entry moves another one into its slot; and a program that installs an
// array of its own changes environ. The entry's text, its name included, is
// compared in full, as a string given to putenv stays the program's to
// rewrite. Not seen: a program that rewrites another entry's text into one
// of LANGUAGE ahead of the kept entry, that writes environ's slots ahead of
// it itself (which POSIX leaves undefined), or that frees its own array and
// installs another at the same address. Not found, LANGUAGE can come in at
// the end of an array that grows in place after entries taken out and put
// back, with no slot to tell, so it is looked for afresh. Like getenv, the
// check reads the array unguarded: a thread that changes the environment
// meanwhile races with it as it would with getenv.
bool language_is_as_recorded(const CatalogueContext &context) {
  char *const *entries = libc_internals::environment();
  if (!context.language_set)
    return entries == nullptr || entries[language_entry_index(entries)] == nullptr;
  if (entries != context.environment || entries == nullptr)
    return false;
  const char *entry = entries[context.language_index];
  return entry == context.language_entry && is_language_entry(entry) &&
         strcmp(entry + language_prefix_length, context.language) == 0;
}

} // namespace

// The C library's getenv("LANGUAGE") at its least: two entries a step,
// which spares half the steps' own instructions.
unsigned language_entry_index(char *const *entries) {
  char *const *entry = entries;
  for (;; entry += 2) {
    if (ends_language_walk(entry[0]))
      break;
    if (ends_language_walk(entry[1])) {
      ++entry;
      break;
    }
  }
  return static_cast<unsigned>(entry - entries);
}

const char *thread_locale_name(int category) { return nl_langinfo(_NL_LOCALE_NAME(category)); }

// As locale_is_nontrivial decides on the name that it copies: a name that
// would not fit its buffer counts as "C".
bool locale_name_is_nontrivial(const char *name) {
  return name != nullptr && strlen(name) < locale_name_buffer_size &&
         names_a_nontrivial_locale(name);
}

CtypeIdentity thread_ctype_identity() {
  return {libc_internals::thread_class_table(), thread_locale_name(LC_CTYPE),
          current_charset_name()};
}

bool ctype_identity_is(const CtypeIdentity &identity, const void *class_table, const char *name,
                       const char *charset) {
  return identity.class_table == class_table && strcmp(identity.name, name) == 0 &&
         strcmp(identity.charset, charset) == 0;
}

bool copy_fitting(char *to, size_t capacity, const char *from) {
  size_t length = strlen(from);
  if (length >= capacity)
    return false;
  memcpy(to, from, length + 1);
  return true;
}

void record_catalogue_context(CatalogueContext &context) {
  context.recorded = false;
  const int *count = catalogue_change_count();
  if (count == nullptr)
    return;
  context.catalogue_changes = read_change_count(count);
  context.change_count = count;
  const char *messages_locale = thread_locale_name(LC_MESSAGES);
  context.messages_in_c = strcmp(messages_locale, "C") == 0;
  LanguageRead language = language_read_in(messages_locale);
  context.language_set = language.value != nullptr;
  context.environment = language.environment;
  context.language_index = language.index;
  context.language_entry = language.entry;
  context.on_global_locale = uselocale(nullptr) == LC_GLOBAL_LOCALE;
  context.ctype_class_table = libc_internals::thread_class_table();
  context.recorded = copy_fitting(context.messages_locale, messages_locale) &&
                     copy_fitting(context.ctype_charset, current_charset_name()) &&
                     (language.value == nullptr || copy_fitting(context.language, language.value));
}

bool catalogue_context_holds(const CatalogueContext &context) {
  if (!context.recorded || read_change_count(context.change_count) != context.catalogue_changes)
    return false;
  // The commonest context, first: the global locale, as recorded, with its
  // messages in "C".
  if (context.on_global_locale && context.messages_in_c && uselocale(nullptr) == LC_GLOBAL_LOCALE)
    return !context.language_set;
  // The global locale changes only through setlocale, which the count
  // follows; a thread's own locale is compared by its LC_MESSAGES name and
  // its LC_CTYPE data: two locales of one name may be loaded from two
  // directories, or from a file replaced in between, in two character sets.
  const char *messages_locale = context.messages_locale;
  if (!context.on_global_locale || uselocale(nullptr) != LC_GLOBAL_LOCALE) {
    messages_locale = thread_locale_name(LC_MESSAGES);
    if (strcmp(messages_locale, context.messages_locale) != 0 ||
        libc_internals::thread_class_table() != context.ctype_class_table ||
        strcmp(current_charset_name(), context.ctype_charset) != 0)
      return false;
  }
  if (strcmp(messages_locale, "C") == 0)
    return !context.language_set;
  return language_is_as_recorded(context);
}
