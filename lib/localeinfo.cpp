#include "localeinfo.h"
