#include "tools/pcx_writer.h"

#include <algorithm>

namespace tools {
namespace {

constexpr std::uint8_t kManufacturer = 10;
constexpr std::uint8_t kVersion = 5;
constexpr std::uint8_t kRunLengthEncoding = 1;
constexpr std::uint8_t kBitsPerPixel = 8;
constexpr std::uint8_t kPlanes = 1;
constexpr std::uint16_t kColourPaletteInfo = 1;
constexpr std::uint16_t kDpi = 72;
constexpr std::uint16_t kScreenWidth = 320;
constexpr std::uint16_t kScreenHeight = 200;

// A packet byte of C0h or more is a count: the top two bits mark it, the low six hold it.
constexpr std::uint8_t kRunFlag = 0xC0;
constexpr std::uint16_t kMaxRun = 63;

void PutWord(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::uint16_t PcxBytesPerLine(std::uint16_t width) {
  return static_cast<std::uint16_t>(width + (width & 1));
}

void EncodePcxRow(const std::uint8_t* row, std::uint16_t bytesPerLine,
                  std::vector<std::uint8_t>& out) {
  std::uint16_t at = 0;
  while (at < bytesPerLine) {
    const std::uint8_t value = row[at];
    std::uint16_t run = 1;
    while (at + run < bytesPerLine && run < kMaxRun && row[at + run] == value) ++run;
    // A lone byte below C0h stands for itself; anything else needs a count in front, or the
    // reader would take the value for a count.
    if (run > 1 || value >= kRunFlag) out.push_back(static_cast<std::uint8_t>(kRunFlag | run));
    out.push_back(value);
    at = static_cast<std::uint16_t>(at + run);
  }
}

std::vector<std::uint8_t> EncodePcx(const IndexedPicture& picture, const RgbPalette& palette) {
  const std::uint16_t bytesPerLine = PcxBytesPerLine(picture.width);
  std::vector<std::uint8_t> out(kPcxHeaderBytes, 0);
  out[0] = kManufacturer;
  out[1] = kVersion;
  out[2] = kRunLengthEncoding;
  out[3] = kBitsPerPixel;
  PutWord(out, 8, static_cast<std::uint16_t>(picture.width - 1));
  PutWord(out, 10, static_cast<std::uint16_t>(picture.height - 1));
  PutWord(out, 12, kDpi);
  PutWord(out, 14, kDpi);
  out[65] = kPlanes;
  PutWord(out, 66, bytesPerLine);
  PutWord(out, 68, kColourPaletteInfo);
  PutWord(out, 70, kScreenWidth);
  PutWord(out, 72, kScreenHeight);

  std::vector<std::uint8_t> row(bytesPerLine, 0);
  for (std::size_t y = 0; y < picture.height; ++y) {
    const auto first = picture.pixels.begin() + static_cast<std::ptrdiff_t>(y * picture.width);
    std::copy(first, first + picture.width, row.begin());
    EncodePcxRow(row.data(), bytesPerLine, out);
  }

  out.push_back(kPcxPaletteMarker);
  out.insert(out.end(), palette.begin(), palette.end());
  return out;
}

}  // namespace tools
