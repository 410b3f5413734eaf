#include <SDL.h>
#include <chrono>

#include "game/game.h"
#include "host/frame.h"
#include "frame_diff.h"
