#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// 8-bit RGBA, row by row from the top, not premultiplied.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Any PNG that libpng reads, converted by it to 8-bit sRGB with alpha. Gives false and a
// one-line reason on failure.
bool ReadPng(const std::string& path, RgbaImage& image, std::string& error);

bool WritePng(const std::string& path, const RgbaImage& image, std::string& error);

}  // namespace tools
