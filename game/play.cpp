/*
 * Moves the ball and the paddle one step at a time and redraws them in BackBuffer. FrameStep turns
 * the ball at the edges, reads the keyboard port, then restores the old backgrounds, saves the new
 * ones and draws the sprites over them. CaptureSprites and StartPlay must both have run before the
 * first step.
 */
#include <cstdlib>

#include "game/game.h"
#include "game/sprite_sheet.h"
#include "platform/services.h"

namespace game {

namespace {

constexpr std::int16_t kBallMaxX = 304;
// The ball's lowest row is then 189, just above the paddle's top row 190, so the two sprites never
// overlap.
constexpr std::int16_t kBallMaxY = 175;
constexpr std::int16_t kPaddleMinX = 8;
constexpr std::int16_t kPaddleMaxX = 267;
// Reference points at the bottom: the ball's and the paddle's middle column, near enough.
constexpr std::int16_t kBallReference = 8;
constexpr std::int16_t kPaddleReference = 21;
constexpr std::int16_t kNearPaddle = 21;
// Real positions are never negative, so -1 can mean that no background has been saved yet.
constexpr std::int16_t kNothingTaken = -1;

}  // namespace

void BeepLow() {
  platform::StartTone(100);
  platform::Delay(10);
  platform::StopTone();
}

void BeepHigh() {
  platform::StartTone(1000);
  platform::Delay(200);
  platform::StopTone();
}

void CaptureSprites() {
  GrabBlock(*Screen, kBallSheetX, kBallSheetY, kBallSheetX + kBallSize, kBallSheetY + kBallSize,
            *BallSprite);
  GrabBlock(*Screen, kPaddleSheetX, kPaddleSheetY, kPaddleSheetX + kPaddleWidth,
            kPaddleSheetY + kPaddleHeight, *PaddleSprite);
}

void StartPlay() {
  BallX = 160;
  BallY = 100;
  PaddleX = 160;
  BallDX = 1;
  BallDY = 1;
  OldBallX = kNothingTaken;
  OldPaddleX = kNothingTaken;
}

// The positions stay far inside the 16-bit range, so plain int arithmetic gives the same sums
// and comparisons as the DOS program's signed 16-bit ones.
void FrameStep() {
  // Tests the place the ball would move to and turns it beforehand: at 304 with step 1, 305 is too
  // far, so it goes to 303.
  if (BallX + BallDX > kBallMaxX || BallX + BallDX < 0) {
    BallDX = static_cast<std::int16_t>(-BallDX);
    BeepLow();
  }
  if (BallY + BallDY < 0) {
    BallDY = static_cast<std::int16_t>(-BallDY);
    BeepLow();
  }
  if (BallY + BallDY > kBallMaxY) {
    BallDY = static_cast<std::int16_t>(-BallDY);
    // A miss changes only the sound, since the ball has already turned. With PaddleX 160 the
    // paddle's reference is 181: BallX 153 to 193 gives at most 20 and the low beep, 152 gives 21
    // and the high one.
    const int distance = std::abs((BallX + kBallReference) - (PaddleX + kPaddleReference));
    if (distance >= kNearPaddle) {
      BeepHigh();
    } else {
      BeepLow();
    }
  }

  if (platform::PortIn(kKeyboardData) == kLeftShiftMake && PaddleX > kPaddleMinX) --PaddleX;
  if (platform::PortIn(kKeyboardData) == kRightShiftMake && PaddleX < kPaddleMaxX) ++PaddleX;

  BallX = static_cast<std::int16_t>(BallX + BallDX);
  BallY = static_cast<std::int16_t>(BallY + BallDY);

  // Old sprites must be erased before the new backgrounds are grabbed: a sprite moves at most one
  // pixel, so its old image would otherwise be saved as background and leave a trail.
  if (OldBallX != kNothingTaken) PutBlock(*BackBuffer, OldBallX, OldBallY, *BallBackground);
  if (OldPaddleX != kNothingTaken) {
    PutBlock(*BackBuffer, OldPaddleX, OldPaddleY, *PaddleBackground);
  }
  GrabBlock(*BackBuffer, BallX, BallY, static_cast<std::int16_t>(BallX + kBallSize),
            static_cast<std::int16_t>(BallY + kBallSize), *BallBackground);
  OldBallX = BallX;
  OldBallY = BallY;
  GrabBlock(*BackBuffer, PaddleX, kPaddleTop, static_cast<std::int16_t>(PaddleX + kPaddleWidth),
            kPaddleTop + kPaddleHeight, *PaddleBackground);
  OldPaddleX = PaddleX;
  OldPaddleY = kPaddleTop;
  PutBlockMasked(*BackBuffer, BallX, BallY, *BallSprite);
  PutBlockMasked(*BackBuffer, PaddleX, kPaddleTop, *PaddleSprite);
}

}  // namespace game
