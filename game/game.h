#pragma once

#include <cstdint>

#include "game/sprites.h"
#include "platform/vga_types.h"

namespace game {

using platform::Palette;

// The main program's globals, all defined in globals.cpp. All are zero when the run begins.
extern PixelBuffer* Screen;
extern PixelBuffer* BackBuffer;
extern Palette GamePalette;
extern SpriteBlock* BallSprite;
extern SpriteBlock* PaddleSprite;
extern SpriteBlock* BallBackground;
extern SpriteBlock* PaddleBackground;
extern std::uint8_t PassCounter;

// Play state.
extern std::int16_t BallX, BallY, BallDX, BallDY, PaddleX;
extern std::int16_t OldBallX, OldBallY, OldPaddleX, OldPaddleY;

// What the DOS loader guarantees a program before its first instruction: every global is zero.
// Main does it first, so that a host can start the program more than once in one process.
void ZeroGlobals();

// The DOS program: the whole run, from start-up to the end of the program (which unwinds
// through platform::EndProgram and never returns here).
void Main();

// Display operations of the main program.
void CopyScreen(PixelBuffer& destination, const PixelBuffer& source);
void WaitRetrace();
void SetGraphicsMode();
void SetTextMode();
void PresentFrame();

// Ball and paddle.
void CaptureSprites();
void StartPlay();
void FrameStep();
void BeepLow();
void BeepHigh();

// The keyboard controller's data port, and the make codes the game tests on it.
inline constexpr std::uint16_t kKeyboardData = 0x60;
inline constexpr std::uint8_t kEscMake = 0x01;
inline constexpr std::uint8_t kLeftShiftMake = 0x2A;
inline constexpr std::uint8_t kRightShiftMake = 0x36;

}  // namespace game
