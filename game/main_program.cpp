/*
 * Runs the game from start-up to exit: it allocates the buffers, switches the video mode, cuts the
 * sprites from one picture, shows another as the background and loops until Esc is read at the
 * keyboard port. FrameStep draws into BackBuffer, and PresentFrame copies that to the screen.
 */
#include <cstring>
#include <new>

#include "game/game.h"
#include "palette/palette.h"
#include "pcx/pcx.h"
#include "platform/services.h"

namespace game {

namespace {

constexpr std::uint16_t kInputStatus = 0x3DA;
constexpr std::uint8_t kVerticalRetrace = 0x08;
constexpr std::uint8_t kMode13 = 0x13;
constexpr std::uint8_t kTextMode = 0x03;

SpriteBlock* AllocateSpriteBlock() {
  return new (platform::DosAllocate(kSpriteBlockBytes)) SpriteBlock;
}

}  // namespace

void CopyScreen(PixelBuffer& destination, const PixelBuffer& source) {
  std::memcpy(destination.data(), source.data(), platform::kPixelBufferBytes);
}

void WaitRetrace() {
  // Returns as a retrace ends; a call made during one waits only for its end.
  platform::WaitWhilePortBitClear(kInputStatus, kVerticalRetrace);
  platform::WaitWhilePortBitSet(kInputStatus, kVerticalRetrace);
}

void SetGraphicsMode() { platform::BiosSetVideoMode(kMode13); }
void SetTextMode() { platform::BiosSetVideoMode(kTextMode); }

void PresentFrame() {
  WaitRetrace();
  CopyScreen(*Screen, *BackBuffer);
}

void Main() {
  ZeroGlobals();
  Screen = reinterpret_cast<PixelBuffer*>(platform::DisplayWindow());

  BackBuffer = new (platform::DosAllocate(platform::kPixelBufferBytes)) PixelBuffer;
  BallSprite = AllocateSpriteBlock();
  PaddleSprite = AllocateSpriteBlock();
  BallBackground = AllocateSpriteBlock();
  PaddleBackground = AllocateSpriteBlock();

  palette::FadeOut(0, 256, 0);
  SetGraphicsMode();
  for (std::uint16_t i = 0; i < 256; ++i) palette::SetColor(i, 0, 0, 0);

  pcx::LoadPcxPalette("6picts.pcx", false, GamePalette);
  pcx::DrawPcx("6picts.pcx", 0, 0);
  // The sprites are read from the screen, so this must come before the background replaces the
  // sheet.
  CaptureSprites();
  pcx::DrawPcx("6pozadie.pcx", 0, 0);

  palette::FadeIn(0, 256, 0, GamePalette.data());
  StartPlay();
  // FrameStep saves and restores background in BackBuffer, so the picture must be there before the
  // first step.
  CopyScreen(*BackBuffer, *Screen);

  while (platform::PortIn(kKeyboardData) != kEscMake) {
    ++PassCounter;
    FrameStep();
    // Shows odd passes only, two steps per picture; the wrap from 255 to 0 keeps the alternation.
    if ((PassCounter & 1) != 0) PresentFrame();
  }

  palette::FadeOut(0, 256, 0);
  SetTextMode();
  platform::EndProgram(0);
}

}  // namespace game
