#include "game/game.h"
#include "platform/types.h"
#include "host/session/options.h"
