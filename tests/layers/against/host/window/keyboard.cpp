#include "host/window/keyboard.h"

#include <SDL.h>
#include <thread>

#include "host/core/key_spacing.h"
#include "host/session/options.h"
#include "host/video/video_recorder.h"
#include "platform/machine.h"
