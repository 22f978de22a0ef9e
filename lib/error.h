// Diagnostics in the package's common form on standard error:
//   program: message[: system error text]\n
// with the C library's interface, so the program's definitions take its place.
//
//   error(0, errno, "cannot open %s", quote_colon(name));
//   error_at_line(0, 0, file, line, "bad syntax");
#ifndef STAVEL_ERROR_H
#define STAVEL_ERROR_H

extern "C" {

// Prints one diagnostic; with a nonzero status, ends the process through exit.
void error(int status, int errnum, const char *format, ...)
    __attribute__((__format__(__printf__, 3, 4)));

// As error, with "file:line: " after the program name; repeats of the last
// position are suppressed while error_one_per_line is nonzero.
void error_at_line(int status, int errnum, const char *file_name,
                   unsigned int line_number, const char *format, ...)
    __attribute__((__format__(__printf__, 5, 6)));

// When set, called in place of writing the program-name prefix.
extern void (*error_print_progname)(void);

// Number of diagnostics printed so far; never reset.
extern unsigned int error_message_count;

// Nonzero: error_at_line prints a given file and line only once in a row.
extern int error_one_per_line;
}

#endif
