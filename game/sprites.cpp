#include "game/sprites.h"

#include <cstdint>

namespace game {

namespace {

bool Inside(std::int16_t x, std::int16_t y) {
  return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}

// A coordinate plus a column or row of a block, wrapping in 16 bits as the DOS program's
// arithmetic did, then read back as signed.
std::int16_t Offset16(std::int16_t base, std::uint16_t step) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(base + step));
}

// The entries of a block in index order. Column and row are i mod width and i div width; they
// are kept as running counters, which gives the same pairs without a division per pixel.
// A walk never goes past the block's storage, whatever width and height claim.
template <typename Visit>
void WalkBlock(std::uint16_t width, std::uint16_t height, Visit visit) {
  std::uint16_t n = static_cast<std::uint16_t>(width * height);
  if (n > kSpriteBlockEntries) n = kSpriteBlockEntries;
  std::uint16_t column = 0;
  std::uint16_t row = 0;
  for (std::uint16_t i = 0; i < n; ++i) {
    visit(i, column, row);
    if (++column == width) {
      column = 0;
      ++row;
    }
  }
}

// When every pixel of the block lies inside the area, no offset wraps in 16 bits and the entry
// count is the plain product, the clip can never act and whole rows can be moved at once.
bool WhollyInside(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height) {
  return width >= 1 && height >= 1 && width * height <= kSpriteBlockEntries && x >= 0 &&
         x + width <= kScreenWidth && y >= 0 && y + height <= kScreenHeight;
}

std::uint8_t* PixelAt(PixelBuffer& buffer, std::int16_t x, std::int16_t y) {
  return buffer.data() + x + kScreenWidth * y;
}
const std::uint8_t* PixelAt(const PixelBuffer& buffer, std::int16_t x, std::int16_t y) {
  return buffer.data() + x + kScreenWidth * y;
}

// One row each. Buffer and block never overlap, which lets the compiler vectorise the loops.
void GrabRow(const std::uint8_t* __restrict pixel, std::uint16_t* __restrict entry,
             std::uint16_t width) {
  for (std::uint16_t c = 0; c < width; ++c) entry[c] = pixel[c];
}
void PutRow(std::uint8_t* __restrict pixel, const std::uint16_t* __restrict entry,
            std::uint16_t width) {
  for (std::uint16_t c = 0; c < width; ++c) pixel[c] = static_cast<std::uint8_t>(entry[c] & 0xFF);
}
void PutRowMasked(std::uint8_t* __restrict pixel, const std::uint16_t* __restrict entry,
                  std::uint16_t width) {
  for (std::uint16_t c = 0; c < width; ++c) {
    pixel[c] = entry[c] != 0 ? static_cast<std::uint8_t>(entry[c] & 0xFF) : pixel[c];
  }
}

}  // namespace

std::uint8_t GetPixel(const PixelBuffer& buffer, std::int16_t x, std::int16_t y) {
  if (!Inside(x, y)) return 0;
  return buffer[static_cast<std::uint16_t>(x + kScreenWidth * y)];
}

void PutPixel(PixelBuffer& buffer, std::int16_t x, std::int16_t y, std::uint8_t colour) {
  if (!Inside(x, y)) return;
  buffer[static_cast<std::uint16_t>(x + kScreenWidth * y)] = colour;
}

void GrabBlockClipped(const PixelBuffer& buffer, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                      std::int16_t y2, SpriteBlock& block) {
  block.width = static_cast<std::uint16_t>(x2 - x1);
  block.height = static_cast<std::uint16_t>(y2 - y1);
  WalkBlock(block.width, block.height,
            [&](std::uint16_t i, std::uint16_t column, std::uint16_t row) {
              block.pixels[i] = GetPixel(buffer, Offset16(x1, column), Offset16(y1, row));
            });
}

void PutBlockClipped(PixelBuffer& buffer, std::int16_t x, std::int16_t y,
                     const SpriteBlock& block) {
  WalkBlock(block.width, block.height,
            [&](std::uint16_t i, std::uint16_t column, std::uint16_t row) {
              PutPixel(buffer, Offset16(x, column), Offset16(y, row),
                       static_cast<std::uint8_t>(block.pixels[i] & 0xFF));
            });
}

void PutBlockMaskedClipped(PixelBuffer& buffer, std::int16_t x, std::int16_t y,
                           const SpriteBlock& block) {
  WalkBlock(block.width, block.height,
            [&](std::uint16_t i, std::uint16_t column, std::uint16_t row) {
              if (block.pixels[i] != 0) {
                PutPixel(buffer, Offset16(x, column), Offset16(y, row),
                         static_cast<std::uint8_t>(block.pixels[i] & 0xFF));
              }
            });
}

void GrabBlock(const PixelBuffer& buffer, std::int16_t x1, std::int16_t y1, std::int16_t x2,
               std::int16_t y2, SpriteBlock& block) {
  const auto width = static_cast<std::uint16_t>(x2 - x1);
  const auto height = static_cast<std::uint16_t>(y2 - y1);
  if (!WhollyInside(x1, y1, width, height)) {
    GrabBlockClipped(buffer, x1, y1, x2, y2, block);
    return;
  }
  block.width = width;
  block.height = height;
  const std::uint8_t* row = PixelAt(buffer, x1, y1);
  std::uint16_t* entries = block.pixels;
  for (std::uint16_t r = 0; r < height; ++r, row += kScreenWidth, entries += width) {
    GrabRow(row, entries, width);
  }
}

void PutBlock(PixelBuffer& buffer, std::int16_t x, std::int16_t y, const SpriteBlock& block) {
  const std::uint16_t width = block.width;
  const std::uint16_t height = block.height;
  if (!WhollyInside(x, y, width, height)) {
    PutBlockClipped(buffer, x, y, block);
    return;
  }
  std::uint8_t* row = PixelAt(buffer, x, y);
  const std::uint16_t* entries = block.pixels;
  for (std::uint16_t r = 0; r < height; ++r, row += kScreenWidth, entries += width) {
    PutRow(row, entries, width);
  }
}

void PutBlockMasked(PixelBuffer& buffer, std::int16_t x, std::int16_t y, const SpriteBlock& block) {
  const std::uint16_t width = block.width;
  const std::uint16_t height = block.height;
  if (!WhollyInside(x, y, width, height)) {
    PutBlockMaskedClipped(buffer, x, y, block);
    return;
  }
  std::uint8_t* row = PixelAt(buffer, x, y);
  const std::uint16_t* entries = block.pixels;
  for (std::uint16_t r = 0; r < height; ++r, row += kScreenWidth, entries += width) {
    PutRowMasked(row, entries, width);
  }
}

}  // namespace game
