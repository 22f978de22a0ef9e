// Diagnostics in the package's common form on standard error:
//   program: message[: system error text]\n
// with the C library's interface, so the program's definitions take its place
// (the executable exports the five names). Standard output is flushed first
// when its descriptor is open, standard error after the newline; failures of
// either are not reported. A wide-oriented standard error gets the same text,
// as the wide characters that its bytes encode in the current locale (a byte
// that begins no character shows as '?'); one without an orientation is left
// without one.
//
//   error(0, errno, "cannot open %s", quote_colon(name));
//   error_at_line(0, 0, file, line, "bad syntax");
#ifndef STAVEL_ERROR_H
#define STAVEL_ERROR_H

// The exit status of the package's failures that have no status of their own:
// a write error found at exit (exitcheck.h) and memory exhaustion (alloc.h).
// Initially 1.
extern int failure_exit_status;

extern "C" {

// Prints one diagnostic: the short program name and ": " (or whatever
// error_print_progname writes), format with its arguments, ": " and the
// system's text for errnum when errnum is nonzero, a newline. A nonzero
// status then ends the process through exit(status), so exit hooks run.
void error(int status, int errnum, const char *format, ...)
    __attribute__((__format__(__printf__, 3, 4)));

// As error, with the position after the program name and ":":
// "file_name:line_number: ", or a single space for a null file_name.
// While error_one_per_line is nonzero, a call whose position equals the last
// one printed in that mode (same pointer or equal text, same line; initially
// null and 0) has no effect at all, even with a nonzero status.
void error_at_line(int status, int errnum, const char *file_name, unsigned int line_number,
                   const char *format, ...) __attribute__((__format__(__printf__, 5, 6)));

// When set, called in place of writing the program-name prefix.
extern void (*error_print_progname)(void);

// Number of diagnostics printed so far; never reset.
extern unsigned int error_message_count;

// Nonzero: error_at_line prints a given file and line only once in a row.
extern int error_one_per_line;
}

#endif
