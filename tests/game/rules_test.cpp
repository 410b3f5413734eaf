/*
 * Plays the game's rules pass by pass on an emulated machine and checks where ball and paddle go,
 * which tones sound and what is drawn. The fixture sets up the game's global state by hand; Passes
 * then runs FrameStep, and the tones heard by the speaker callback are stamped with the pass and
 * the ball's position. The expected numbers follow from a ball that starts at (160, 100) and moves
 * one pixel a pass on each axis.
 */
#include <gtest/gtest.h>

#include <new>

#include "game/game.h"
#include "platform/machine.h"
#include "platform/services.h"

namespace {

using platform::Machine;
using platform::Micros;

struct Tone {
  int pass;
  int hz;            // rounded
  int ballX, ballY;  // after the pass
  bool operator==(const Tone&) const = default;
};

// gtest finds this by argument-dependent lookup, so a failed comparison of tone lists prints
// passes and positions instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Tone& t) {
  return os << "{pass " << t.pass << ", " << t.hz << " Hz, ball (" << t.ballX << ", " << t.ballY
            << ")}";
}

// The play state and blocks as the main program sets them up, on a background with a pattern
// and sprites with transparent corners, so that drawing faults show.
class Play : public ::testing::Test, public platform::MachineListener {
 protected:
  Play() {
    m.AddListener(this);
    game::Screen = reinterpret_cast<game::PixelBuffer*>(platform::DisplayWindow());
    game::BackBuffer = new (platform::DosAllocate(64000)) game::PixelBuffer;
    game::BallSprite = new (platform::DosAllocate(4096)) game::SpriteBlock;
    game::PaddleSprite = new (platform::DosAllocate(4096)) game::SpriteBlock;
    game::BallBackground = new (platform::DosAllocate(4096)) game::SpriteBlock;
    game::PaddleBackground = new (platform::DosAllocate(4096)) game::SpriteBlock;
    game::PixelBuffer& screen = *game::Screen;
    screen.fill(0);
    for (int y = 0; y < 15; ++y) {
      for (int x = 0; x < 15; ++x) {
        // A disc of radius 7 about (7, 7): at (0, 0) d is 98, so the corner stays 0; at (7, 0) d
        // is 49, still inside.
        const int d = (x - 7) * (x - 7) + (y - 7) * (y - 7);
        screen[x + 320 * y] = d <= 49 ? static_cast<std::uint8_t>(200 + d % 3) : 0;
      }
    }
    for (int y = 0; y < 7; ++y) {
      for (int x = 32; x < 75; ++x) screen[x + 320 * y] = y == 0 ? 240 : 241;
    }
    // Must run while disc and bar are on the screen, since the pattern below overwrites them. The
    // pattern's colours are 1 to 50 and the sprites' 200 and up, so a stray sprite pixel cannot
    // pass for background.
    game::CaptureSprites();
    for (int i = 0; i < 64000; ++i)
      screen[i] = static_cast<std::uint8_t>(1 + (i % 320 / 8 + i / 320 / 8) % 50);
    background = screen;
    game::StartPlay();
    game::CopyScreen(*game::BackBuffer, *game::Screen);
    game::PassCounter = 0;
  }

  void OnSpeaker(Micros, double hz) override {
    if (hz > 0) pending.push_back(static_cast<int>(hz + 0.5));
  }

  void Passes(int n) {
    for (int i = 0; i < n; ++i) {
      ++pass;
      ++game::PassCounter;
      game::FrameStep();
      // The callback fires inside FrameStep, so tones wait in pending until the ball's position
      // after the pass can be read.
      for (int hz : pending) tones.push_back({pass, hz, game::BallX, game::BallY});
      pending.clear();
    }
  }

  // The background with ball and paddle drawn over it, colour 0 left out.
  game::PixelBuffer Composite() const {
    game::PixelBuffer expect = background;
    for (int i = 0; i < 225; ++i) {
      const int c = game::BallSprite->pixels[i];
      if (c != 0)
        expect[game::BallX + i % 15 + 320 * (game::BallY + i / 15)] = static_cast<std::uint8_t>(c);
    }
    for (int i = 0; i < 301; ++i) {
      expect[game::PaddleX + i % 43 + 320 * (190 + i / 43)] =
          static_cast<std::uint8_t>(game::PaddleSprite->pixels[i]);
    }
    return expect;
  }

  Machine m;
  platform::MachineScope scope{m};
  game::PixelBuffer background{};
  std::vector<int> pending;
  std::vector<Tone> tones;
  int pass = 0;
};

TEST_F(Play, StartsInTheMiddleMovingDownAndRight) {
  EXPECT_EQ(game::BallX, 160);
  EXPECT_EQ(game::BallY, 100);
  EXPECT_EQ(game::PaddleX, 160);
  EXPECT_EQ(game::BallDX, 1);
  EXPECT_EQ(game::BallDY, 1);
  EXPECT_EQ(game::OldBallX, -1);
  EXPECT_EQ(game::OldPaddleX, -1);
}

TEST_F(Play, WithNoKeyTheFirstBouncesComeInTheirOrderWithTheirTones) {
  Passes(251);
  // Pass 76: 75 passes bring y from 100 to 175, and the next turns it to 174. Pass 145: x is 304
  // after 144 passes and turns to 303. Pass 251: y is 0 after pass 250 and turns to 1.
  EXPECT_EQ(tones,
            (std::vector<Tone>{{76, 1000, 236, 174}, {145, 100, 303, 105}, {251, 100, 197, 1}}));
}

TEST_F(Play, TheHighToneHoldsThePassFor200MsAndTheLowOneFor10) {
  Passes(75);
  Micros before = m.Now();
  Passes(1);
  EXPECT_NEAR(static_cast<double>(m.Now() - before), 200000.0, 10.0);
  Passes(68);
  before = m.Now();
  Passes(1);
  EXPECT_NEAR(static_cast<double>(m.Now() - before), 10000.0, 10.0);
  EXPECT_EQ(m.SpeakerHz(), 0.0);
}

TEST_F(Play, ASideWallAndTheTopInOnePassSoundTwoLowTones) {
  // x repeats every 608 passes and is 0 at pass 448; y repeats every 350 and is 0 at pass 250.
  // 27200 = 44 x 608 + 448 = 77 x 350 + 250 is the first pass where both hold.
  Passes(27200);
  EXPECT_EQ(game::BallX, 0);
  EXPECT_EQ(game::BallY, 0);
  EXPECT_EQ(game::BallDX, -1);
  EXPECT_EQ(game::BallDY, -1);
  tones.clear();
  Passes(1);
  EXPECT_EQ(tones, (std::vector<Tone>{{27201, 100, 1, 1}, {27201, 100, 1, 1}}));
}

TEST_F(Play, AtTheBottomThePaddlesDistanceChoosesTheTone) {
  struct Case {
    int ballMinusPaddle;
    int hz;
  };
  // Distances from -7 to 33 give the low tone; the cases stand on both sides of each end.
  for (const Case c : {Case{13, 100}, Case{33, 100}, Case{34, 1000}, Case{-7, 100}, Case{-8, 1000},
                       Case{-100, 1000}}) {
    game::PaddleX = 120;
    game::BallX = static_cast<std::int16_t>(120 + c.ballMinusPaddle);
    game::BallY = 175;
    game::BallDY = 1;
    tones.clear();
    Passes(1);
    ASSERT_EQ(tones.size(), 1u) << c.ballMinusPaddle;
    EXPECT_EQ(tones[0].hz, c.hz) << c.ballMinusPaddle;
    EXPECT_EQ(game::BallDY, -1);
    EXPECT_EQ(game::BallY, 174);  // reflected whatever the tone
  }
}

TEST_F(Play, AShiftKeyHeldTakesThePaddleToItsBoundAndNoFurther) {
  struct Case {
    std::uint8_t code;
    int passes;
    int bound;
  };
  // The paddle moves one pixel a pass: 160 - 152 = 8 and 160 + 107 = 267. The second key needs no
  // release of the first, because its code replaces the old one on the port.
  for (const Case c : {Case{0x2A, 152, 8}, Case{0x36, 107, 267}}) {
    game::PaddleX = 160;
    m.PressKey(c.code);
    Passes(c.passes - 1);
    EXPECT_NE(game::PaddleX, c.bound) << int{c.code};
    Passes(1);
    EXPECT_EQ(game::PaddleX, c.bound) << int{c.code};
    Passes(300);
    EXPECT_EQ(game::PaddleX, c.bound) << int{c.code};
  }
}

TEST_F(Play, AnotherKeysCodeStopsThePaddle) {
  m.PressKey(0x36);
  Passes(20);
  m.PressKey(0x1E);  // any other key: its make code replaces the Shift code on the port
  Passes(50);
  EXPECT_EQ(game::PaddleX, 180);
  m.PressKey(0x36);
  Passes(5);
  m.PressKey(0xB6);  // the release code
  Passes(5);
  EXPECT_EQ(game::PaddleX, 185);
}

TEST_F(Play, TheTwoShiftTestsReadThePortSeparately) {
  // The port changes from Left to Right Shift between the two reads of one pass.
  for (int start : {100, 8}) {
    game::PaddleX = static_cast<std::int16_t>(start);
    const Micros t = m.Now();  // the first read of the pass happens now, the second 1 µs later
    m.ScheduleKey(t, 0x2A);
    m.ScheduleKey(t + 1, 0x36);
    Passes(1);
    // From 100 the paddle goes left to 99 and right again to 100. At 8 the bound swallows the left
    // step, so only the right one counts and gives 9.
    EXPECT_EQ(game::PaddleX, start == 8 ? 9 : start) << start;
    m.PressKey(0xB6);
  }
}

TEST_F(Play, BallAndPaddleAreDrawnOverTheBackgroundAndLeaveNothingBehind) {
  m.ScheduleKey(0, 0x2A);
  for (int round = 0; round < 6; ++round) {
    Passes(round == 0 ? 1 : 997);
    if (round == 3) m.PressKey(0x36);
    const auto expect = Composite();
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < expect.size(); ++i) wrong += (*game::BackBuffer)[i] != expect[i];
    ASSERT_EQ(wrong, 0u) << "after pass " << pass << ", ball (" << game::BallX << ", "
                         << game::BallY << "), paddle " << game::PaddleX;
  }
  EXPECT_EQ(game::OldBallX, game::BallX);
  EXPECT_EQ(game::OldPaddleY, 190);
}

TEST_F(Play, FrameStepDrawsOnlyIntoTheBackBuffer) {
  const game::PixelBuffer screen = *game::Screen;
  Passes(500);
  EXPECT_TRUE(*game::Screen == screen);
}

}  // namespace
