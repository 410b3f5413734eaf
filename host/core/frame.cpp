/*
 * Copies the machine's display memory, video mode and colour registers at one moment and renders
 * them as RGB bytes, at the original size or scaled. Latch fills the frame and the other methods
 * only read it. Both renderings take their colours from ShownColors, which gives black outside
 * graphics mode.
 */
#include "host/core/frame.h"

#include <array>
#include <cstring>

#include "host/core/picture_scaler.h"
#include "platform/machine.h"

namespace host {

namespace {

// A 6-bit colour component as 8 bits, the top bits repeated so that 63 becomes 255.
constexpr std::uint8_t Expand6(std::uint8_t v) {
  // For example, 32 becomes 128 | 2 = 130.
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

}  // namespace

void Frame::Latch(platform::Micros t, const platform::Machine& m) {
  at = t;
  ++serial;
  mode = m.VideoMode();
  std::memcpy(pixels.data(), m.DisplayWindow(), pixels.size());
  colors = m.Dac().Registers();
}

bool Frame::Graphics() const { return mode == platform::Machine::kMode13; }

// Two frames outside graphics mode match whatever their pixels hold, since both show black. In
// graphics mode a changed colour register alone makes them differ.
bool Frame::LooksTheSame(const Frame& other) const {
  if (!Graphics() || !other.Graphics()) return Graphics() == other.Graphics();
  return pixels == other.pixels && colors == other.colors;
}

RgbColors Frame::ShownColors() const {
  RgbColors shown{};
  if (!Graphics()) return shown;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    for (std::size_t c = 0; c < 3; ++c) shown[i][c] = Expand6(colors[i][c]);
  }
  return shown;
}

// The caller must provide three bytes for each pixel.
void Frame::WriteRgb(std::uint8_t* rgb) const {
  const RgbColors shown = ShownColors();
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    std::memcpy(rgb + 3 * i, shown[pixels[i]].data(), 3);
  }
}

std::vector<std::uint8_t> Frame::Rgb() const {
  std::vector<std::uint8_t> rgb(pixels.size() * 3);
  WriteRgb(rgb.data());
  return rgb;
}

std::vector<std::uint8_t> Frame::ScaledRgb(int width, int height) const {
  // The scaler mixes byte by byte, so the colours go in as their own three bytes and come out so.
  const RgbColors shown = ShownColors();
  std::array<std::uint32_t, 256> colours{};
  // Fills the first three bytes in memory and leaves the fourth zero; the copy out below takes the
  // same three, so byte order does not matter.
  for (std::size_t i = 0; i < shown.size(); ++i) std::memcpy(&colours[i], shown[i].data(), 3);
  PictureScaler scaler(kFrameWidth, kFrameHeight);
  scaler.SetOutput(width, height);
  // Widened before multiplying, so that a large size does not overflow int.
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint32_t> out(count);
  scaler.Draw(pixels.data(), colours.data(), {0, 0, kFrameWidth, kFrameHeight}, out.data(),
              static_cast<std::size_t>(width));
  std::vector<std::uint8_t> rgb(3 * count);
  for (std::size_t i = 0; i < count; ++i) std::memcpy(&rgb[3 * i], &out[i], 3);
  return rgb;
}

}  // namespace host
