/*
 * Compares frames by what they show: stored pixels and colours count only when both are in
 * graphics mode.
 */
#include "host/video/frame_colours.h"

namespace host::video {

bool LooksTheSame(const Frame& a, const Frame& b) {
  if (!a.Graphics() || !b.Graphics()) return a.Graphics() == b.Graphics();
  return a.pixels == b.pixels && a.colors == b.colors;
}

}  // namespace host::video
