#include "tools/art.h"
#include "host/frame.h"
