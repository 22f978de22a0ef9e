#include "mbdecode.h"
