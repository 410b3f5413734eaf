/*
 * Derives a smaller 4:3 size from an encoding rate.
 */
#include "host/video/video_format.h"

#include <algorithm>
#include <cmath>

namespace host::video {

VideoSize SizeThatKeepsPace(VideoSize size, double framesPerSecond) {
  constexpr int kStep = 64;
  constexpr int kLeast = 320;
  const double share = std::max(0.0, framesPerSecond) / kFramesPerSecond / 1.2;
  const double width = static_cast<double>(size.width) * std::sqrt(std::min(1.0, share));
  // With share 0.5, a width of 1920 becomes 1357, cut to 1344, giving 1344x1008.
  int w = static_cast<int>(width) / kStep * kStep;
  w = std::max(kLeast, std::min(w, size.width));
  return {w, w * 3 / 4};
}

}  // namespace host::video
