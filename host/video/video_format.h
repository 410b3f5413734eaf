#pragma once

#include "host/core/vga_clock.h"
#include "host/session/video_request.h"

namespace host::video {

// One video frame per VGA frame, and the sound at 48 kHz.
using host::FrameStart;
using host::FramesBegunBefore;
using host::kFramesPerSecondDen;
using host::kFramesPerSecondNum;
using host::kSoundRate;
using host::SamplesBefore;

}  // namespace host::video
