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

// The calling thread's LC_MESSAGES and LC_CTYPE locale names, LANGUAGE, and
// the C library's count of changes to the catalogues (their bindings and
// code sets, the default domain, setlocale). All zero: nothing recorded.
struct CatalogueContext {
  bool recorded;
  bool on_global_locale; // the thread used no locale of its own (uselocale)
  int catalogue_changes;
  bool language_set;
  char messages_locale[catalogue_contexts::text_capacity];
  char ctype_locale[catalogue_contexts::text_capacity];
  char language[catalogue_contexts::text_capacity];
};

// Records the context in force. Record it before the lookups that are to be
// kept, so that a change made meanwhile is not missed.
void record_catalogue_context(CatalogueContext &context);

// True when the context was recorded and nothing in it has changed since.
bool catalogue_context_holds(const CatalogueContext &context);

// The name of the category's locale as the calling thread sees it: its own
// locale (uselocale) if it has one, else the global locale.
const char *thread_locale_name(int category);

// Copies the string from, NUL included, into the capacity bytes at to, when
// it fits; otherwise leaves to as it was and returns false.
bool copy_fitting(char *to, size_t capacity, const char *from);

template <size_t capacity> bool copy_fitting(char (&to)[capacity], const char *from) {
  return copy_fitting(to, capacity, from);
}

#endif
