#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

// Mode 13h's picture: 320 x 200 pixels, one colour-register number each.
inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;

// One colour-register number per pixel, row by row from the top.
inline constexpr std::size_t kPixelBufferBytes = std::size_t{kScreenWidth} * kScreenHeight;
using PixelBuffer = std::array<std::uint8_t, kPixelBufferBytes>;

// 256 (red, green, blue) triples of 6-bit components, as the colour registers take them.
using Palette = std::array<std::uint8_t, 768>;

}  // namespace platform
