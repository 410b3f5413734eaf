#pragma once

#include <cstdint>
#include <vector>

namespace platform {

class Machine;

inline constexpr int kDisplayWidth = 320;
inline constexpr int kDisplayHeight = 200;

// A 6-bit DAC component as 8 bits, the top bits repeated so that 63 becomes 255.
constexpr std::uint8_t Expand6(std::uint8_t v) {
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// What the monitor shows now, as 320 x 200 RGB triples: the mode 13h picture through the colour
// registers, and black in any other mode.
std::vector<std::uint8_t> DisplayRgb(const Machine& machine);

// The same from a latched copy of the first 64000 bytes of the window and the colour table.
void DisplayRgb(std::uint8_t mode, const std::uint8_t* pixels, const std::uint8_t (*dac)[3],
                std::uint8_t* rgbOut);

}  // namespace platform
