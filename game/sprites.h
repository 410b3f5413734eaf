#pragma once

#include <cstdint>

#include "platform/vga_types.h"

namespace game {

using platform::PixelBuffer;

// A rectangle of pixels in a 4096-byte heap block. Entries are 16 bits wide with the colour in
// the low byte, so a block holds (4096 - 4) / 2 = 2046 of them.
inline constexpr std::uint16_t kSpriteBlockBytes = 4096;
inline constexpr std::uint16_t kSpriteBlockEntries = (kSpriteBlockBytes - 4) / 2;

struct SpriteBlock {
  std::uint16_t width;
  std::uint16_t height;
  std::uint16_t pixels[kSpriteBlockEntries];
};
static_assert(sizeof(SpriteBlock) == kSpriteBlockBytes);

inline constexpr std::int16_t kScreenWidth = 320;
inline constexpr std::int16_t kScreenHeight = 200;

std::uint8_t GetPixel(const PixelBuffer& buffer, std::int16_t x, std::int16_t y);
void PutPixel(PixelBuffer& buffer, std::int16_t x, std::int16_t y, std::uint8_t colour);
void GrabBlock(const PixelBuffer& buffer, std::int16_t x1, std::int16_t y1, std::int16_t x2,
               std::int16_t y2, SpriteBlock& block);
void PutBlock(PixelBuffer& buffer, std::int16_t x, std::int16_t y, const SpriteBlock& block);
void PutBlockMasked(PixelBuffer& buffer, std::int16_t x, std::int16_t y, const SpriteBlock& block);

// The block operations pixel by pixel through the clip. The three above take this path for
// every block that does not lie wholly inside the area, and move whole rows otherwise.
void GrabBlockClipped(const PixelBuffer& buffer, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                      std::int16_t y2, SpriteBlock& block);
void PutBlockClipped(PixelBuffer& buffer, std::int16_t x, std::int16_t y, const SpriteBlock& block);
void PutBlockMaskedClipped(PixelBuffer& buffer, std::int16_t x, std::int16_t y,
                           const SpriteBlock& block);

}  // namespace game
