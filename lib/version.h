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

// Writes the banner to out: the version line ("command (package_label)
// version_text", or "package_label version_text" when command is null), the
// packager, copyright and licence lines, an empty line and a "Written by" line
// for author_count names (none for 0). With ten or more, the first nine are
// shown and "and others"; no entry past the ninth is read. Only the version
// line and copyright_format are not looked up in the support library's
// catalogue; a translation is used as a format only when checked_format
// accepts it (translation.h).
void print_version_banner_counted(FILE *out, const char *command, const char *package_label,
                                  const char *version_text, const char *const *author_list,
                                  size_t author_count);
// The same, for a null-terminated author_list of any length.
void print_version_banner_array(FILE *out, const char *command, const char *package_label,
                                const char *version_text, const char *const *author_list);
// The same, for names passed as arguments and ended by a null pointer; at most
// ten are taken, so an eleventh and later arguments are never read.
void print_version_banner_list(FILE *out, const char *command, const char *package_label,
                               const char *version_text, va_list author_list);
void print_version_banner(FILE *out, const char *command, const char *package_label,
                          const char *version_text, ...) __attribute__((__sentinel__));

// Writes, to stdout whatever stream a banner went to, an empty line, then where
// to report bugs, the package's home page and general help.
void print_bug_report_pointers();

// The default domain's translation of ascii_name if it has one (any pointer
// other than ascii_name, even to equal text; an empty one is none), else
// utf8_name when the LC_CTYPE character set is "UTF-8" in any letter case,
// else ascii_name. An empty ascii_name is not looked up. Not owned by the
// caller.
const char *localized_person_name(const char *ascii_name, const char *utf8_name);

#endif
