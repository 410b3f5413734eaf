#include "host/video/frame_colours.h"

#include <cstring>

namespace host::video {

bool LooksTheSame(const Frame& a, const Frame& b) {
  if (!a.Graphics() || !b.Graphics()) return a.Graphics() == b.Graphics();
  return a.pixels == b.pixels && a.colors == b.colors;
}

void ColourTable(const Frame& frame, std::uint8_t (*rgb)[3]) {
  if (!frame.Graphics()) {
    std::memset(rgb, 0, 256 * 3);
    return;
  }
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) rgb[i][c] = Expand6(frame.colors[i][c]);
  }
}

}  // namespace host::video
