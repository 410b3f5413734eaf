#include <emscripten.h>

#include "game/game.h"
#include "host/core/frame.h"
#include "host/session/options.h"
