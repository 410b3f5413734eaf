#include "host/core/frame.h"
