/*
 * Turns a frame's 6-bit colour registers into RGB; the caller's table must hold 256 entries, as
 * all are written.
 */
#include "host/video/video_frame.h"

#include <cstring>

#include "platform/display_image.h"

namespace host::video {

void FrameRgbTable(const VideoFrame& frame, std::uint8_t (*rgb)[3]) {
  if (!frame.graphics) {
    std::memset(rgb, 0, 256 * 3);
    return;
  }
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) rgb[i][c] = platform::Expand6(frame.colors[i][c]);
  }
}

}  // namespace host::video
