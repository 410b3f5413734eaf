/*
 * Holds the storage for the state that the main program and the play code share, and clears it
 * together with the picture loader's statics, so that a second run in one process starts as the
 * first did.
 */
#include "game/game.h"
#include "pcx/pcx.h"

namespace game {

PixelBuffer* Screen;
PixelBuffer* BackBuffer;
Palette GamePalette;
SpriteBlock* BallSprite;
SpriteBlock* PaddleSprite;
SpriteBlock* BallBackground;
SpriteBlock* PaddleBackground;
std::uint8_t PassCounter;

std::int16_t BallX, BallY, BallDX, BallDY, PaddleX;
std::int16_t OldBallX, OldBallY, OldPaddleX, OldPaddleY;

void ZeroGlobals() {
  Screen = nullptr;
  BackBuffer = nullptr;
  GamePalette.fill(0);
  BallSprite = PaddleSprite = BallBackground = PaddleBackground = nullptr;
  PassCounter = 0;
  BallX = BallY = BallDX = BallDY = PaddleX = 0;
  OldBallX = OldBallY = OldPaddleX = OldPaddleY = 0;
  // The loader's static storage is the program's too.
  pcx::ZeroLoaderState();
}

}  // namespace game
