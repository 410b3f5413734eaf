#pragma once

// Where the ball and the paddle lie on the sprite sheet "6picts.pcx", and the screen row that
// the paddle runs along. The game captures and moves them by these; the art generator draws
// the sheet and the background by them.

#include <cstdint>

namespace game {

inline constexpr std::int16_t kBallSize = 15;
inline constexpr std::int16_t kBallSheetX = 0;  // columns 0-14, rows 0-14
inline constexpr std::int16_t kBallSheetY = 0;

inline constexpr std::int16_t kPaddleWidth = 43;
inline constexpr std::int16_t kPaddleHeight = 7;
inline constexpr std::int16_t kPaddleSheetX = 32;  // columns 32-74, rows 0-6
inline constexpr std::int16_t kPaddleSheetY = 0;
inline constexpr std::int16_t kPaddleTop = 190;  // rows 190-196 of the screen

}  // namespace game
