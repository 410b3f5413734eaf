#include <SDL.h>
#include <chrono>

#include "game/game.h"
#include "host/core/frame.h"
#include "host/session/session.h"
#include "host/window/window_front_end.h"
#include "local.h"
