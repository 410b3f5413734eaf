/*
 * Turns a screen of palette indices into RGB bytes. The overload taking a machine copies its
 * colour registers into a plain table and passes that, with the video mode and display window, to
 * the overload that converts.
 */
#include "platform/display_image.h"

#include <array>
#include <cstring>

#include "platform/machine.h"

namespace platform {

void DisplayRgb(std::uint8_t mode, const std::uint8_t* pixels, const std::uint8_t (*dac)[3],
                std::uint8_t* rgbOut) {
  constexpr int kPixels = kDisplayWidth * kDisplayHeight;
  if (mode != Machine::kMode13) {
    std::memset(rgbOut, 0, kPixels * 3);
    return;
  }
  // Expanding the 256 entries once leaves only a 3-byte copy for each of the 64000 pixels.
  std::array<std::array<std::uint8_t, 3>, 256> lut{};
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) lut[i][c] = Expand6(dac[i][c]);
  }
  for (int i = 0; i < kPixels; ++i) std::memcpy(rgbOut + 3 * i, lut[pixels[i]].data(), 3);
}

std::vector<std::uint8_t> DisplayRgb(const Machine& machine) {
  std::vector<std::uint8_t> rgb(kDisplayWidth * kDisplayHeight * 3);
  const auto& regs = machine.Dac().Registers();
  std::uint8_t table[256][3];
  for (int i = 0; i < 256; ++i) std::memcpy(table[i], regs[i].data(), 3);
  DisplayRgb(machine.VideoMode(), machine.DisplayWindow(), table, rgb.data());
  return rgb;
}

}  // namespace platform
