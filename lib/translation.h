// Message lookups of the package: the support library's message domain, and
// the translations that are used as printf formats. A catalogue is outside
// the program's control (the C library follows LANGUAGE to one anywhere), so
// a translation becomes a format only when it asks for the same arguments as
// its original; otherwise the original is printed.
//
//   printf(library_format("Report bugs to: %s\n"), address);
#ifndef STAVEL_TRANSLATION_H
#define STAVEL_TRANSLATION_H

#include <clocale>
#include <libintl.h>

// The domain of the support library's own messages. A constant of each source
// that uses it, not one shared object: the shared one is reached through an
// address that every start of a program would have to relocate.
constexpr char library_domain[] = "pelfra";

// translation, or original when it is not one: the lookup hands back its
// argument when it has none, and an empty translation of a text that is not
// empty (msgfmt never writes one, but a damaged catalogue can hold one) would
// delete the text from the output, so it counts as none.
static inline const char *translation_or_original(const char *original, const char *translation) {
  return translation[0] == '\0' && original[0] != '\0' ? original : translation;
}

// message_id's translation in the support library's domain, or in the
// program's default domain: a text that is printed as it is, not a format.
// message_id itself when there is none (see translation_or_original), so
// that a caller can tell by the pointer. Of each source, as library_domain is.
static inline const char *library_text(const char *message_id) __attribute__((format_arg(1)));
static inline const char *program_text(const char *message_id) __attribute__((format_arg(1)));

static inline const char *library_text(const char *message_id) {
  return translation_or_original(message_id, dcgettext(library_domain, message_id, LC_MESSAGES));
}

static inline const char *program_text(const char *message_id) {
  return translation_or_original(message_id, dcgettext(nullptr, message_id, LC_MESSAGES));
}

// translation when it is a format that takes the same arguments as original:
// the same number, each of the same type (conversion and length modifier),
// in the same order, or numbered with "%N$" so that every argument from 1 up
// keeps its type. Flags, widths and precisions may differ; "%%" and "%m"
// take no argument. Never a translation that holds "%n", a "%" that starts
// no valid conversion, a width or precision above 1024, or that mixes
// numbered and unnumbered arguments, or that is empty where original is
// not. Otherwise original; so also for an original of more than 32
// arguments. Time grows with the strings' length alone; nothing is
// allocated.
const char *checked_format(const char *original, const char *translation)
    __attribute__((format_arg(1)));

// original's translation in the support library's domain, or in the
// program's default domain, checked by checked_format.
const char *library_format(const char *original) __attribute__((format_arg(1)));
const char *program_format(const char *original) __attribute__((format_arg(1)));

#endif
