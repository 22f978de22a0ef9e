#include "exitcheck.h"
int failure_exit_status = 1;
void finish_standard_output() {}
