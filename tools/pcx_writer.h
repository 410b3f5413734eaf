#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tools {

// A picture of one colour index per pixel, row by row from the top.
struct IndexedPicture {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height
};

// 256 (red, green, blue) triples of 8-bit components, as a PCX trailer holds them.
using RgbPalette = std::array<std::uint8_t, 768>;

inline constexpr std::size_t kPcxHeaderBytes = 128;
inline constexpr std::size_t kPcxTrailerBytes = 769;
inline constexpr std::uint8_t kPcxPaletteMarker = 12;

// Rows are padded to an even length, as PCX readers expect of BytesPerLine.
std::uint16_t PcxBytesPerLine(std::uint16_t width);

// The run-length packets of one row of BytesPerLine bytes (padding included).
void EncodePcxRow(const std::uint8_t* row, std::uint16_t bytesPerLine,
                  std::vector<std::uint8_t>& out);

// A whole 256-colour PCX file: version 5, 8 bits in 1 plane, run-length packets that never
// cross a row, and the palette trailer.
std::vector<std::uint8_t> EncodePcx(const IndexedPicture& picture, const RgbPalette& palette);

}  // namespace tools
