#pragma once

#include <cstdint>

#include "game/sprite_sheet.h"
#include "tools/pcx_writer.h"

namespace art {

// The ball and the paddle lie where the game takes them from (game/sprite_sheet.h).

// The loader leaves out the last row and column of a picture, so the sheet is larger than the
// two sprites side by side.
inline constexpr std::uint16_t kSheetWidth = 96;
inline constexpr std::uint16_t kSheetHeight = 32;
// One column and one row more than the screen, for the same reason: the whole screen is
// drawn. The extra column lands on the start of the next row, which that row draws over.
inline constexpr std::uint16_t kBackgroundWidth = 321;
inline constexpr std::uint16_t kBackgroundHeight = 201;

// Where the colour ramps lie in the palette. Colour 0 is black: the fades start from it and the
// sprites treat it as transparent.
inline constexpr std::uint8_t kGreyFirst = 1;
inline constexpr std::uint8_t kSkyFirst = 16;
inline constexpr std::uint8_t kSkyCount = 64;
inline constexpr std::uint8_t kCloudFirst = 80;
inline constexpr std::uint8_t kCloudCount = 16;
inline constexpr std::uint8_t kFarHillFirst = 96;
inline constexpr std::uint8_t kFarHillCount = 32;
inline constexpr std::uint8_t kNearHillFirst = 128;
inline constexpr std::uint8_t kNearHillCount = 32;
inline constexpr std::uint8_t kFloorFirst = 160;
inline constexpr std::uint8_t kFloorCount = 16;
inline constexpr std::uint8_t kBallFirst = 176;
inline constexpr std::uint8_t kBallCount = 32;
inline constexpr std::uint8_t kPaddleFirst = 208;
inline constexpr std::uint8_t kPaddleCount = 16;

// The colours of the whole run, 8 bits a component. Every component is a 6-bit register value
// with its top bits repeated below, so that the loader's division by 4 gives that value back.
tools::RgbPalette GamePalette();

// "6picts.pcx": the ball and the paddle on colour 0.
tools::IndexedPicture DrawSpriteSheet();

// "6pozadie.pcx": sky, clouds, two ranges of hills and a dark floor for the paddle.
tools::IndexedPicture DrawBackground();

// The ball's colour, 0 to 255 a component and not rounded to the registers, at (dx, dy) of the
// unit disc as it faces the player (x to the right, y down): the shading that the sprite is
// drawn with, for pictures of the ball at any size.
struct BallColour {
  double r, g, b;
};
BallColour BallColourAt(double dx, double dy);

}  // namespace art
