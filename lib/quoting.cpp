#include "quoting.h"
