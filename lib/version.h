// The version banner ("--version") and the bug-report pointers of the
// package's programs, and the choice of how an author's name is shown.
//
//   print_version_banner(stdout, "vell", "Orbex stavel", package_version,
//                        localized_person_name("Ann Author", "Ann Author"), nullptr);
#ifndef STAVEL_VERSION_H
#define STAVEL_VERSION_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// The package version string (a build setting).
extern const char *package_version;

// The copyright line's format: "Copyright %s %d " and the holder; no newline.
extern const char copyright_format[];

// Writes the banner to out; command may be null. With ten or more authors the
// first nine are shown and "and others".
void print_version_banner_counted(FILE *out, const char *command, const char *package_label,
                                  const char *version_text, const char *const *author_list,
                                  size_t author_count);
void print_version_banner_array(FILE *out, const char *command, const char *package_label,
                                const char *version_text, const char *const *author_list);
void print_version_banner_list(FILE *out, const char *command, const char *package_label,
                               const char *version_text, va_list author_list);
void print_version_banner(FILE *out, const char *command, const char *package_label,
                          const char *version_text, ...) __attribute__((__sentinel__));

// Writes, to stdout, where to report bugs and where the home page is.
void print_bug_report_pointers();

// The catalogue's translation of ascii_name if it has one, else utf8_name in
// a UTF-8 locale, else ascii_name. Not owned by the caller.
const char *localized_person_name(const char *ascii_name, const char *utf8_name);

#endif
