#include "help.h"
#include <cstdlib>
void show_help_and_exit(int exit_status) { exit(exit_status); }
