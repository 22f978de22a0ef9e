// The exit-time check of standard output: finish_standard_output, registered
// with atexit, closes standard output and reports any failure of the output
// written to it as "write error" with status failure_exit_status (error.h);
// then it closes standard error, whose failure changes the status without a
// message.
//
//   atexit(finish_standard_output);
#ifndef STAVEL_EXITCHECK_H
#define STAVEL_EXITCHECK_H

#include <cstdio>

// The file name to put before "write error"; the pointer is stored, not copied.
void set_output_file_name(const char *file_name);

// When set, a broken pipe on standard output is not reported, and the exit
// status stays as it was: a close that fails with EPIPE, and an error that
// the stream recorded earlier (say in the program's own fflush) while its
// descriptor is the writing end of a pipe without readers at exit.
// The limit: an earlier error has lost its code by the time of the check, so
// the pipe's state at exit stands for it. An earlier failure of another kind
// (a full pipe in non-blocking mode, an interrupted write) on a pipe whose
// reader has left by then is not reported either; a broken pipe whose named
// pipe has a new reader by then, or a socket whose peer has gone, is reported
// as "write error" without a system text.
void set_ignore_broken_pipe(bool ignore);

// Closes stream in every case. Returns 0, or EOF with errno set: an error
// indicator set before the close counts as a failure (errno 0); a close that
// fails with EBADF with nothing pending counts as success.
int close_output_stream(FILE *stream);

// The exit hook. Returns, or ends the process with _exit(failure_exit_status).
void finish_standard_output();

#endif
