#pragma once

#include "host/core/speaker_stream.h"
#include "host/core/vga_clock.h"
#include "host/session/video_request.h"

namespace host::video {

// One video frame per VGA frame, and the sound at 48 kHz.
using host::FramesBegunBefore;
using host::FrameStart;
using host::kFramesPerSecondDen;
using host::kFramesPerSecondNum;
using host::kSoundRate;

inline constexpr double kFramesPerSecond =
    static_cast<double>(kFramesPerSecondNum) / static_cast<double>(kFramesPerSecondDen);

// The largest 4:3 size, its width a multiple of 64 from 320x240 up to `size` itself, that
// encoders writing `framesPerSecond` at `size` would write at the VGA's rate, with a fifth to
// spare: their work grows about as the number of pixels.
VideoSize SizeThatKeepsPace(VideoSize size, double framesPerSecond);

}  // namespace host::video
