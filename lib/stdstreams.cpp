/*
 * Asks libc_internals for the stream at every call, keeping nothing here.
 */
#include "stdstreams.h"

#include "libc_internal.h"

FILE *standard_output() { return libc_internals::stdout_stream(); }

FILE *standard_error() { return libc_internals::stderr_stream(); }
