#include "host/core/frame.h"

#include <cstring>
#include <filesystem>

#include "game/game.h"
#include "host/session/report.h"
#include "platform/machine.h"
