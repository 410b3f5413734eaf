#pragma once

#include "platform/hardware/vga_dac.h"
#include "platform/vga_types.h"

namespace host::video {

// One VGA frame as the monitor showed it: the colour numbers and the colour registers latched
// together at its retrace start. Outside mode 13h the picture is black, as in the screenshots.
struct VideoFrame {
  bool graphics = false;
  platform::PixelBuffer pixels{};
  platform::VgaDac::Table colors{};
  bool operator==(const VideoFrame&) const = default;
};

// Whether the two frames show the same: all frames outside mode 13h are black.
inline bool LooksTheSame(const VideoFrame& a, const VideoFrame& b) {
  return (!a.graphics && !b.graphics) || a == b;
}

// The 8-bit RGB the screenshots give each of the 256 colours: the registers' 6-bit components
// widened, or all black outside mode 13h.
void FrameRgbTable(const VideoFrame& frame, std::uint8_t (*rgb)[3]);

}  // namespace host::video
