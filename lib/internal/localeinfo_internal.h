// The locale queries' private part, for the quoting and multibyte decoding
// modules and the tests: a record of everything beside its arguments that the
// answer of a catalogue lookup (dcgettext) depends on, so that a caller may
// keep an answer for as long as the record still holds, and the helpers that
// read and keep locale names.
//
//   if (!catalogue_context_holds(kept.context)) {
//     record_catalogue_context(kept.context);
//     kept.text = dcgettext(library_domain, id, LC_MESSAGES);
//   }
#ifndef STAVEL_LOCALEINFO_INTERNAL_H
#define STAVEL_LOCALEINFO_INTERNAL_H

#include <cstddef>

namespace catalogue_contexts {

// Room for a locale name or the value of LANGUAGE and its NUL. A context with
// a longer one is not recorded, and never holds.
constexpr unsigned text_capacity = 64;

} // namespace catalogue_contexts

// The calling thread's LC_MESSAGES locale name and LC_CTYPE data, LANGUAGE,
// and the C library's count of changes to the catalogues (their bindings and
// code sets, the default domain, setlocale). All zero: nothing recorded.
struct CatalogueContext {
  bool recorded;
  bool on_global_locale; // the thread used no locale of its own (uselocale)
  int catalogue_changes;
  // Where the count is, once recorded.
  const int *change_count;
  bool language_set;
  // messages_locale is "C", where the lookups ignore LANGUAGE.
  bool messages_in_c;
  char messages_locale[catalogue_contexts::text_capacity];
  // LC_CTYPE by what a lookup's answer depends on: its character set, to
  // which the catalogue's text is converted, and the class table's address,
  // which tells two locales of one name and one character set apart.
  char ctype_charset[catalogue_contexts::text_capacity];
  const void *ctype_class_table;
  char language[catalogue_contexts::text_capacity];
  // Where LANGUAGE was read, when language_set: the environment array and
  // the entry at language_index in it, which a check looks at first.
  char *const *environment;
  unsigned language_index;
  const char *language_entry;
};

// Records the context in force. Record it before the lookups that are to be
// kept, so that a change made meanwhile is not missed.
void record_catalogue_context(CatalogueContext &context);

// True when the context was recorded and nothing in it has changed since.
bool catalogue_context_holds(const CatalogueContext &context);

// The first entry of the environment entries (ended by a null) that
// getenv("LANGUAGE") reads, as its index; the number of entries when there
// is none.
unsigned language_entry_index(char *const *entries);

// The name of the category's locale as the calling thread sees it: its own
// locale (uselocale) if it has one, else the global locale.
const char *thread_locale_name(int category);

// Whether a locale of this name is other than "C" and "POSIX", by the rule
// of locale_is_nontrivial, which reads the global locale's name itself: for
// a name read with thread_locale_name.
bool locale_name_is_nontrivial(const char *name);

// What tells the calling thread's LC_CTYPE locale from another: the address
// of its class table (two locales loaded at one time never share it), and
// its name and character set, which tell a locale from another one loaded
// later at the same address. The strings belong to the C library.
struct CtypeIdentity {
  const void *class_table;
  const char *name;
  const char *charset; // current_charset_name()
};

CtypeIdentity thread_ctype_identity();

// Whether identity is the one kept as the three values.
bool ctype_identity_is(const CtypeIdentity &identity, const void *class_table, const char *name,
                       const char *charset);

// The C library's count of setlocale's changes (and of the catalogues'), or
// null where it keeps none. A caller that reads it before and after work on
// the global locale knows whether a setlocale came in between.
const int *catalogue_change_count();

// Copies the string from, NUL included, into the capacity bytes at to, when
// it fits; otherwise leaves to as it was and returns false.
bool copy_fitting(char *to, size_t capacity, const char *from);

template <size_t capacity> bool copy_fitting(char (&to)[capacity], const char *from) {
  return copy_fitting(to, capacity, from);
}

#endif
