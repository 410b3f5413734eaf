#include "host/session/session.h"

#include <filesystem>

#include "host/core/run_program.h"
#include "host/video/video_recorder.h"
