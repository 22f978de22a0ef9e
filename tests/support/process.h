// Running the real command, or a piece of code, in a child process with its
// standard streams set up as a test needs, and collecting what it wrote.
#ifndef VELL_TESTS_PROCESS_H
#define VELL_TESTS_PROCESS_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Where a test puts its temporary files: TMPDIR, or /tmp when it is unset or
// empty.
std::string temporary_directory();

// mkstemp/mkdtemp pattern for a name in temporary_directory():
// "<dir>/<prefix>-XXXXXX".
std::string temporary_pattern(const std::string &prefix);

// An anonymous file in temporary_directory(), open for update, gone once
// closed; null on failure. (tmpfile() ignores TMPDIR.)
FILE *temporary_file();

// What a child's descriptor 1 or 2 is connected to.
enum class StreamSetup {
  Capture,    // a temporary file; its contents come back in the result
  DevFull,    // /dev/full: every write fails with ENOSPC
  Closed,     // not open at all
  ReadOnly,   // /dev/null opened read-only: writes fail with EBADF
  BrokenPipe, // a pipe whose read end is already closed
};

struct ChildOptions {
  StreamSetup out = StreamSetup::Capture;
  StreamSetup err = StreamSetup::Capture;
  bool ignore_sigpipe = false;       // SIGPIPE set to SIG_IGN in the child
  std::vector<std::string> setenv;   // "NAME=value" pairs set in the child
  std::vector<std::string> unsetenv; // names removed in the child
  long address_space_limit = 0;      // RLIMIT_AS in bytes; 0 leaves it
};

struct ChildResult {
  bool exited = false; // ended through exit or _exit
  int status = -1;     // exit status when exited
  int signal = 0;      // terminating signal otherwise
  std::string out;     // what reached descriptor 1 (Capture only)
  std::string err;     // what reached descriptor 2 (Capture only)
};

// Runs body in a forked child, which then ends with exit(0) if body returns.
ChildResult run_in_child(const std::function<void()> &body, const ChildOptions &options = {});

// Runs the program at path with the given argument vector (argv[0] included,
// may be empty).
ChildResult run_program(const std::string &path, const std::vector<std::string> &argv,
                        const ChildOptions &options = {});

// Runs the program with an empty argument vector: argc 0, argv[0] null.
ChildResult run_program_empty_argv(const std::string &path, const ChildOptions &options = {});

#endif
