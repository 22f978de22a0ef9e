#include "streamsync.h"
