// Scales a screenshot of the game (bounce --screenshot, the 320 x 200 frame exactly) to the
// picture that a player sees in the window: 4:3, sharp, by area, through the window's own scaler.
//   scale_screenshot IN.png OUT.png WIDTH HEIGHT
// The metainfo's screenshots are made with it, so they are the same at every build.

#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "host/core/picture_scaler.h"
#include "host/session/image_files.h"

namespace {

constexpr int kMaxSide = 8192;

int Side(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value > 0 && value <= kMaxSide ? static_cast<int>(value)
                                                                       : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: scale_screenshot IN.png OUT.png WIDTH HEIGHT\n";
    return 2;
  }
  const int width = Side(argv[3]);
  const int height = Side(argv[4]);
  if (width == 0 || height == 0) {
    std::cerr << "scale_screenshot: a size is 1 to " << kMaxSide << " pixels a side, got "
              << argv[3] << " x " << argv[4] << "\n";
    return 2;
  }
  int shotWidth = 0, shotHeight = 0;
  std::vector<std::uint8_t> rgb;
  std::string error;
  if (!host::ReadPng(argv[1], shotWidth, shotHeight, rgb, error)) {
    std::cerr << "scale_screenshot: " << error << "\n";
    return 1;
  }
  // The scaler takes what the VGA holds: a colour number a pixel and a table of colours. A
  // frame has at most 256, so the screenshot's own colours make the table.
  std::vector<std::uint32_t> colours;
  std::map<std::uint32_t, std::uint8_t> numbers;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(shotWidth) * shotHeight);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    std::uint32_t colour = 0;
    std::memcpy(&colour, &rgb[3 * i], 3);
    auto found = numbers.find(colour);
    if (found == numbers.end()) {
      if (colours.size() == 256) {
        std::cerr << "scale_screenshot: " << argv[1]
                  << " has more than 256 colours, so it is no frame of the game\n";
        return 1;
      }
      found = numbers.emplace(colour, static_cast<std::uint8_t>(colours.size())).first;
      colours.push_back(colour);
    }
    pixels[i] = found->second;
  }
  host::PictureScaler scaler(shotWidth, shotHeight);
  scaler.SetOutput(width, height);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
  scaler.Draw(pixels.data(), colours.data(), {0, 0, shotWidth, shotHeight}, out.data(),
              static_cast<std::size_t>(width));
  std::vector<std::uint8_t> scaled(3 * out.size());
  for (std::size_t i = 0; i < out.size(); ++i) std::memcpy(&scaled[3 * i], &out[i], 3);
  if (!host::WritePng(argv[2], width, height, scaled.data(), error)) {
    std::cerr << "scale_screenshot: " << error << "\n";
    return 1;
  }
  return 0;
}
