// The standard streams for the package's programs. A program that names
// stdout or stderr imports them as data objects, which the dynamic linker
// looks up before main on every start, used or not; these functions find
// them on first use instead, so a run that prints nothing pays nothing.
//
//   fputs_unlocked(text, standard_output());
#ifndef STAVEL_STDSTREAMS_H
#define STAVEL_STDSTREAMS_H

#include <cstdio>

// The C library's stdout and stderr as they are at the call, so a program
// that reassigns them is followed. Never null: a C library without them ends
// the process with a message on descriptor 2.
FILE *standard_output();
FILE *standard_error();

#endif
