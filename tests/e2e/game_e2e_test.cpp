// The whole game through the real executable, headless, on small pictures made for the test.

#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/run_bounce.h"

namespace {

using e2e::ReadShot;
using e2e::ReadTrace;
using e2e::RunBounce;
using e2e::Scratch;
using e2e::TraceEvent;

constexpr double kFrameMicros = 14268.2;

std::vector<TraceEvent> Only(const std::vector<TraceEvent>& all, const std::string& kind) {
  std::vector<TraceEvent> out;
  std::copy_if(all.begin(), all.end(), std::back_inserter(out),
               [&](const TraceEvent& e) { return e.event == kind; });
  return out;
}

class Game : public ::testing::Test {
 protected:
  Game() { e2e::WriteTestPictures(scratch); }

  e2e::Run Play(const std::string& keys, std::vector<std::string> extra = {}) {
    scratch.Write("keys.txt", keys);
    std::vector<std::string> args = {"--headless",
                                     "--dir",
                                     scratch.Dir().string(),
                                     "--keys",
                                     scratch.Path("keys.txt"),
                                     "--trace",
                                     scratch.Path("trace.jsonl")};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunBounce(scratch, args);
  }
  std::vector<TraceEvent> Trace() const { return ReadTrace(scratch.Path("trace.jsonl")); }

  // Leftmost column of the paddle's colours in its strip, -1 if absent.
  static int PaddleColumn(const e2e::Shot& shot) {
    for (int x = 0; x < 320; ++x) {
      if (shot.At(x, 193) == 241) return x;
    }
    return -1;
  }

  Scratch scratch;
};

TEST_F(Game, WithNoKeyTheBouncesComeInOrderWithTheirTonesAndTheHighOneHoldsThePlay) {
  const auto run = Play("", {"--stop-at", "6000"});
  ASSERT_EQ(run.status, 124) << run.err;
  const auto speaker = Only(Trace(), "speaker");
  ASSERT_GE(speaker.size(), 6u);
  // Bottom (far from the paddle: high), right wall (low), top (low); each tone then silence.
  const double pitches[] = {1000.15, 0, 100.01, 0, 100.01, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(speaker[i].hz, pitches[i], 0.005) << i;
  EXPECT_NEAR(static_cast<double>(speaker[1].t - speaker[0].t), 200000.0, 10.0);
  EXPECT_NEAR(static_cast<double>(speaker[3].t - speaker[2].t), 10000.0, 10.0);

  // Passes 77 to 145 lie between the first two tones: 69 passes at two per frame.
  const double frames = static_cast<double>(speaker[2].t - speaker[1].t) / kFrameMicros;
  EXPECT_GT(frames, 33.5);
  EXPECT_LT(frames, 35.5);
  // And 75 passes (37.5 frames) after the fade-in of 64 frames that follows the mode switch.
  const auto modes = Only(Trace(), "mode");
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(modes[0].mode, 19);
  const double toFirst = static_cast<double>(speaker[0].t - modes[0].t) / kFrameMicros;
  EXPECT_GT(toFirst, 100.0);
  EXPECT_LT(toFirst, 103.0);
}

TEST_F(Game, EscAlreadyOnThePortFadesInAndStraightOut) {
  const auto run = Play("0 01\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const auto trace = Trace();
  EXPECT_TRUE(Only(trace, "speaker").empty());
  const auto modes = Only(trace, "mode");
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0].mode, 19);
  EXPECT_EQ(modes[1].mode, 3);
  // The fade to black from text mode, then fade-in (64 frames) and fade-out (65) in mode 13h.
  EXPECT_NEAR(static_cast<double>(modes[0].t) / kFrameMicros, 65.0, 1.5);
  EXPECT_NEAR(static_cast<double>(modes[1].t - modes[0].t) / kFrameMicros, 129.0, 1.5);
  ASSERT_EQ(Only(trace, "exit").size(), 1u);
  EXPECT_EQ(Only(trace, "exit")[0].code, 0);
}

TEST_F(Game, TheScreenGoesDarkThenFadesInToTheSpriteSheetsColoursAndOutAfterEsc) {
  // A first run finds the mode switch; a second takes pictures along the road.
  ASSERT_EQ(Play("3000 01\n").status, 0);
  const auto modes = Only(Trace(), "mode");
  ASSERT_EQ(modes.size(), 2u);
  const double t13 = static_cast<double>(modes[0].t) / 1000.0;
  const double t3 = static_cast<double>(modes[1].t) / 1000.0;
  auto at = [](double ms) { return std::to_string(static_cast<long long>(ms)); };
  const auto run =
      Play("3000 01\n", {"--screenshot", at(t13 / 2) + ":" + scratch.Path("text.png"),
                         "--screenshot", at(t13 + 1) + ":" + scratch.Path("black.png"),
                         "--screenshot", at(t13 + 32 * 14.268) + ":" + scratch.Path("half.png"),
                         "--screenshot", at(t13 + 66 * 14.268) + ":" + scratch.Path("full.png"),
                         "--screenshot", at(t3 - 2) + ":" + scratch.Path("out.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto palette = e2e::TestPalette();
  const auto full = ReadShot(scratch.Path("full.png"), palette);
  // Full colours: the background's pixels through the sprite sheet's palette.
  const auto background = e2e::TestBackground();
  int matches = 0;
  for (int y = 0; y < 199; ++y) {
    for (int x = 0; x < 319; ++x) matches += full.At(x, y) == background.pixels[x + 320 * y];
  }
  EXPECT_GT(matches, 319 * 199 - 301 - 225);  // all but where ball and paddle stand
  // Text mode, all black while drawing, and at the end of the fade-out: black pictures.
  for (const char* name : {"text.png", "black.png", "out.png"}) {
    const auto shot = ReadShot(scratch.Path(name), palette);
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.height, 200);
    EXPECT_TRUE(shot.AllBlack()) << name;
  }
  // Half-way through the fade-in the picture is neither black nor in its full colours.
  const auto half = ReadShot(scratch.Path("half.png"), palette);
  EXPECT_FALSE(half.AllBlack());
  EXPECT_GT(std::count(half.index.begin(), half.index.end(), -1), 320 * 190);
}

TEST_F(Game, AShiftKeyHeldTakesThePaddleToItsBoundAndAnotherKeyStopsIt) {
  struct Case {
    const char* keys;
    int early, late;  // paddle column at 4 s and at 6 s, -2 for "between the bounds, unchanged"
  };
  for (const Case c : {Case{"0 2A\n", 8, 8}, Case{"0 36\n", 267, 267},
                       Case{"0 36\n2200 1E\n", -2, -2}, Case{"0 2A\n2200 AA\n", -2, -2}}) {
    const auto run =
        Play(c.keys, {"--stop-at", "6100", "--screenshot", "4000:" + scratch.Path("a.png"),
                      "--screenshot", "6000:" + scratch.Path("b.png")});
    ASSERT_EQ(run.status, 124) << run.err;
    const int early = PaddleColumn(ReadShot(scratch.Path("a.png"), e2e::TestPalette()));
    const int late = PaddleColumn(ReadShot(scratch.Path("b.png"), e2e::TestPalette()));
    if (c.early == -2) {
      EXPECT_GT(early, 8) << c.keys;
      EXPECT_LT(early, 267) << c.keys;
      EXPECT_NE(early, 160) << c.keys;
      EXPECT_EQ(late, early) << c.keys;
    } else {
      EXPECT_EQ(early, c.early) << c.keys;
      EXPECT_EQ(late, c.late) << c.keys;
    }
  }
}

TEST_F(Game, OneSwitchAloneTakesThePaddleToBothBoundsAndTheRecordingHoldsTheShiftCodes) {
  // Space alone, held twice: the first press goes left, the second right.
  const std::string shots[] = {"--screenshot", "4900:" + scratch.Path("left.png"), "--screenshot",
                               "10000:" + scratch.Path("right.png")};
  auto play = [&](const std::string& keys, std::vector<std::string> extra) {
    extra.insert(extra.end(), {"--stop-at", "10100", "--record-keys", scratch.Path("seen.txt")});
    extra.insert(extra.end(), std::begin(shots), std::end(shots));
    const auto run = Play(keys, extra);
    EXPECT_EQ(run.status, 124) << run.err;
    return std::vector<int>{PaddleColumn(ReadShot(scratch.Path("left.png"), e2e::TestPalette())),
                            PaddleColumn(ReadShot(scratch.Path("right.png"), e2e::TestPalette()))};
  };
  EXPECT_EQ(play("0 39\n5000 B9\n5100 39\n", {"--one-switch"}), (std::vector<int>{8, 267}));
  const std::string seen = scratch.Read("seen.txt");
  EXPECT_EQ(seen, "0.000 2A\n5000.000 AA\n5100.000 36\n") << "what the game saw";
  // That recording replays the run without the switch: the codes go to port 60h as they are.
  EXPECT_EQ(play(seen, {}), (std::vector<int>{8, 267}));
  // Without it, Space is only Space, which the game does not read.
  EXPECT_EQ(play("0 39\n5000 B9\n5100 39\n", {}), (std::vector<int>{160, 160}));
}

TEST_F(Game, AScriptGoesThroughTheBindingsOnlyWhenBindingsAreGiven) {
  struct Case {
    const char* keys;
    std::vector<std::string> options;
    const char* seen;  // what --record-keys wrote
  };
  const Case cases[] = {
      // The codes the game saw, as a recording holds them: the gray arrow is the arrow.
      {"0 E0\n0 4B\n", {}, "0.000 E0\n0.000 4B\n"},
      // A player's keyboard through the bindings: the arrow holds Left Shift, J holds Right.
      {"0 E0\n0 4B\n", {"--bind", "right=KeyJ"}, "0.000 2A\n"},
      {"0 24\n", {"--bind", "right=KeyJ"}, "0.000 36\n"},
      // Right Shift is bound to nothing now; F12 is the host's, whose key never reaches the game.
      {"0 36\n10 58\n20 1E\n", {"--bind", "right=KeyJ"}, "20.000 2A\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--stop-at", "100", "--record-keys", scratch.Path("seen.txt")});
    const auto run = Play(c.keys, args);
    EXPECT_EQ(run.status, 124) << run.err;
    EXPECT_EQ(scratch.Read("seen.txt"), c.seen) << c.keys;
  }
}

TEST_F(Game, BallAndPaddleAreDrawnOverTheBackgroundAndLeaveNothingBehind) {
  const auto run =
      Play("0 2A\n20000 AA\n30000 36\n45000 B6\n",
           {"--stop-at", "60100", "--screenshot", "60000:" + scratch.Path("late.png")});
  ASSERT_EQ(run.status, 124) << run.err;
  const auto shot = ReadShot(scratch.Path("late.png"), e2e::TestPalette());
  const auto sheet = e2e::TestSpriteSheet();
  const auto background = e2e::TestBackground();
  // Where the ball stands: the top-left of its colours (its disc touches all four sides).
  int ballX = 320, ballY = 200;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (shot.At(x, y) >= 200 && shot.At(x, y) <= 202) {
        ballX = std::min(ballX, x);
        ballY = std::min(ballY, y);
      }
    }
  }
  const int paddleX = PaddleColumn(shot);
  ASSERT_LT(ballX, 305);
  ASSERT_GE(paddleX, 8);
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The loader leaves the last column and row of each picture undrawn.
      int expect = x < 319 && y < 199 ? background.pixels[x + 320 * y] : 0;
      if (x >= ballX && x < ballX + 15 && y >= ballY && y < ballY + 15) {
        const int s = sheet.pixels[(x - ballX) + 320 * (y - ballY)];
        if (s != 0) expect = s;
      }
      if (x >= paddleX && x < paddleX + 43 && y >= 190 && y < 197) {
        expect = sheet.pixels[32 + (x - paddleX) + 320 * (y - 190)];
      }
      const int got = shot.At(x, y) == -1 ? 0 : shot.At(x, y);
      if (got != expect && ++wrong <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got << ", expected " << expect;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(Game, TooLittleHeapEndsWithRunTimeError203BeforeAnyModeIsSet) {
  struct Case {
    const char* heap;
    int status;
  };
  for (const Case c : {Case{"80383", 203}, Case{"0", 203}, Case{"80384", 0}}) {
    const auto run = Play("0 01\n", {"--heap", c.heap});
    EXPECT_EQ(run.status, c.status) << c.heap;
    const auto modes = Only(Trace(), "mode");
    if (c.status == 203) {
      EXPECT_EQ(run.out, "Runtime error 203 at 0000:0010.\r\n");
      EXPECT_TRUE(modes.empty());
      EXPECT_EQ(Trace().back().event, "exit");
      EXPECT_EQ(Trace().back().code, 203);
    } else {
      EXPECT_EQ(modes.size(), 2u);
    }
  }
}

TEST_F(Game, AMissingPictureEndsWithItsMessageAndExitCode1WithoutFadingOut) {
  for (const char* name : {"6picts.pcx", "6pozadie.pcx"}) {
    e2e::WriteTestPictures(scratch);
    std::filesystem::remove(scratch.Dir() / name);
    const auto run = Play("");
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.out, std::string("ERROR: File not found - ") + name + "\r\n\r\n");
    const auto modes = Only(Trace(), "mode");
    ASSERT_EQ(modes.size(), 1u) << name;  // mode 13h was set; text mode never comes back
    EXPECT_EQ(modes[0].mode, 19);
    EXPECT_TRUE(Only(Trace(), "speaker").empty());
  }
}

}  // namespace
