#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/hardware/vga_dac.h"
#include "platform/types.h"
#include "platform/vga_types.h"

namespace platform {
class Machine;
}  // namespace platform

namespace host {

inline constexpr int kFrameWidth = platform::kScreenWidth;
inline constexpr int kFrameHeight = platform::kScreenHeight;

// 256 colours of 8-bit (red, green, blue), as a picture file or an encoder takes them.
using RgbColors = std::array<std::array<std::uint8_t, 3>, 256>;

// One picture as the monitor showed it: the display memory and the colour registers latched
// together at the start of a vertical retrace, which is when a VGA begins a new picture.
struct Frame {
  platform::Micros at = 0;
  std::uint64_t serial = 0;  // 0: nothing latched yet
  std::uint8_t mode = 0;
  platform::PixelBuffer pixels{};
  platform::VgaDac::Table colors{};

  // Takes the first 64000 bytes of the display window and the colour registers as they are at
  // virtual time t, as the next frame.
  void Latch(platform::Micros t, const platform::Machine& m);

  // Whether the monitor shows the pixels through the colours: only in mode 13h; every other
  // mode shows black here.
  bool Graphics() const;

  // Whether the monitor shows the same picture for both, as a recording need not store it again:
  // the same pixels through the same colours, or black for both.
  bool LooksTheSame(const Frame& other) const;

  // The colours the monitor shows for the 256 registers: their 6-bit components widened to 8
  // bits, all black outside mode 13h. The screenshots, the window and the recordings all use it.
  RgbColors ShownColors() const;

  // 320 x 200 RGB triples, row by row from the top, into `rgb` (192000 bytes).
  void WriteRgb(std::uint8_t* rgb) const;
  std::vector<std::uint8_t> Rgb() const;
  // The picture scaled sharp, by area, to width x height, as RGB triples row by row: what the
  // window shows of it at that size.
  std::vector<std::uint8_t> ScaledRgb(int width, int height) const;
};

}  // namespace host
