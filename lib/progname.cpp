#include "progname.h"
const char *registered_program_name = nullptr;
void register_program_name(const char *invoked_as) { registered_program_name = invoked_as; }
