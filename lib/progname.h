// Program name registration: remembers the name the program was started
// under, for the usage lines of the help screen and the diagnostic prefix.
//
//   int main(int argc, char **argv) { register_program_name(argv[0]); ... }
#ifndef STAVEL_PROGNAME_H
#define STAVEL_PROGNAME_H

// The name chosen from argv[0]; null until register_program_name has run.
// Points into the caller's string: nothing is copied.
extern const char *registered_program_name;

// Stores the program's names in registered_program_name and the C library's
// program_invocation_name and program_invocation_short_name, all pointing
// into invoked_as, which must stay valid for the rest of the process.
// A name whose directory ends in "/.libs/" is reduced to its base name
// without an "lt-" prefix in all three; otherwise the short name is the text
// after the last "/". Calling it again replaces all three.
// A null name writes a fixed message to standard error and aborts.
void register_program_name(const char *invoked_as);

// The C library's program_invocation_short_name as it is at the call: the
// prefix of diagnostics. Not owned by the caller.
const char *program_short_name();

#endif
