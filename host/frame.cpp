/*
 * Copies the machine's picture, mode and colour registers at one moment, so that the RGB made from
 * them later does not change as the machine runs on.
 */
#include "host/frame.h"

#include <array>
#include <cstring>

#include "platform/machine.h"

namespace host {

void Frame::Latch(platform::Micros t, const platform::Machine& m) {
  at = t;
  ++serial;
  mode = m.VideoMode();
  std::memcpy(pixels.data(), m.DisplayWindow(), pixels.size());
  colors = m.Dac().Registers();
}

bool Frame::Graphics() const { return mode == platform::Machine::kMode13; }

// The caller's buffer holds three bytes a pixel; outside kMode13 it is filled with black.
void Frame::WriteRgb(std::uint8_t* rgb) const {
  if (!Graphics()) {
    std::memset(rgb, 0, pixels.size() * 3);
    return;
  }
  // The 256 colours are expanded once, leaving one table lookup a pixel.
  std::array<platform::VgaDac::Rgb, 256> expanded{};
  for (std::size_t i = 0; i < expanded.size(); ++i) {
    for (std::size_t c = 0; c < 3; ++c) expanded[i][c] = Expand6(colors[i][c]);
  }
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    std::memcpy(rgb + 3 * i, expanded[pixels[i]].data(), 3);
  }
}

std::vector<std::uint8_t> Frame::Rgb() const {
  std::vector<std::uint8_t> rgb(pixels.size() * 3);
  WriteRgb(rgb.data());
  return rgb;
}

}  // namespace host
