#include "tools/art.h"
#include "host/core/frame.h"
