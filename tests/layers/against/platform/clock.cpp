#include <chrono>
#include "platform/machine.h"
