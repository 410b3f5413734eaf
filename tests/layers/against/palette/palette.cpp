#include "palette/palette.h"
#include "platform/services.h"
