#pragma once

#include <array>
#include <cstdint>

namespace platform {

// One colour-register number per pixel, 320 x 200, row by row from the top.
inline constexpr std::size_t kPixelBufferBytes = 64000;
using PixelBuffer = std::array<std::uint8_t, kPixelBufferBytes>;

// 256 (red, green, blue) triples of 6-bit components, as the colour registers take them.
using Palette = std::array<std::uint8_t, 768>;

}  // namespace platform
