// The help screen of vell and the documentation pointers that end it.
#ifndef VELL_HELP_H
#define VELL_HELP_H

// One row of documentation_nodes: a program whose manual node is not named
// after the program itself.
struct DocNodeEntry {
  const char *program;
  const char *node;
};

// Ended by a row of two null pointers.
extern const DocNodeEntry documentation_nodes[];

// Writes the help screen to stdout and ends the process with exit(exit_status).
// Needs register_program_name to have run.
[[noreturn]] void show_help_and_exit(int exit_status);

// Writes where the online help, the translation teams and the manual node of
// documented_program are found.
void print_documentation_pointers(const char *documented_program);

#endif
