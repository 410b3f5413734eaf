// An FFmpeg module as another build of bounce would leave it: the game must refuse it before
// calling anything in it.
#include "host/video/ffmpeg_module.h"

namespace {
constexpr host::video::FfmpegModule kModule{"bounce 0.0.0 other", nullptr};
}  // namespace

extern "C" __attribute__((visibility("default"))) const host::video::FfmpegModule*
bounce_ffmpeg_module() {
  return &kModule;
}
