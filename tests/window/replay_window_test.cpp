// Replays in the real window: watching, seeking, taking over and saving, under a private Xvfb.
// Whatever the window saved is held to a headless run of the same keys with --verify, so a seek
// that landed anywhere but where playing straight through would have is caught.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "host/core/hash64.h"
#include "host/core/replay.h"
#include "support/run_command.h"
#include "window/window_rig.h"

namespace {

using namespace std::chrono_literals;
using window_rig::Child;
using window_rig::Clock;
using window_rig::TempDir;
using window_rig::XServer;
namespace fs = std::filesystem;

const std::string kLeftShift = "50";
const fs::path kCorpus = fs::path(BOUNCE_SOURCE_DIR) / "tests" / "replays" / "default";

class ReplayWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x.Ok()) GTEST_FAIL() << x.Error();
  }
  std::unique_ptr<Child> Watch(const std::string& replay, std::vector<std::string> more = {},
                               bool renderer = false) {
    // F9's replays and F12's pictures beside the test's other files, not in the private home's
    // Videos and Pictures folders.
    std::vector<std::string> argv = {BOUNCE_EXE,    "--dir",           BOUNCE_DATA_DIR, "--replay",
                                     replay,        "--mute",          "--scale",       "2",
                                     "--shots-dir", dir.Dir().string()};
    argv.insert(argv.end(), more.begin(), more.end());
    auto env = window_rig::WindowEnv(x, dir.Path("audio.raw"));
    if (renderer) window_rig::UseRenderer(env);
    return std::make_unique<Child>(argv, env, dir.Path("out.txt"), dir.Path("err.txt"), dir.Dir());
  }
  unsigned long Window() {
    const unsigned long w = x.FindWindow("bounce", 20s);
    if (w != 0) x.Focus(w);
    return w;
  }
  // F9, and the replay it saved, once standard output names it.
  host::Replay Save(const std::string& name) {
    x.Xdotool({"key", "F9"});
    const std::string path = dir.Path(name);
    EXPECT_TRUE(window_rig::WaitFor(
        [&] { return dir.Read("out.txt").find("replay saved as " + path) != std::string::npos; },
        10s))
        << dir.Read("out.txt") << dir.Read("err.txt");
    host::Replay replay;
    std::string error;
    EXPECT_TRUE(host::ParseReplay(dir.Read(name), replay, error)) << error;
    return replay;
  }
  // The saved replay played headless with --verify.
  void ExpectVerifies(const std::string& name) {
    const auto run = test_support::RunCommand({BOUNCE_EXE, "--headless", "--dir", BOUNCE_DATA_DIR,
                                               "--replay", dir.Path(name), "--verify"});
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
  }

  XServer x;
  TempDir dir;
};

// Straight through, a seek on, a seek back to the start, the end: each save of the run so far
// verifies, so each landed where playing straight through lands, and each holds the watched
// replay's keys up to its moment.
TEST_F(ReplayWindow, SeeksLandWherePlayingStraightThroughWouldAndF9SavesTheRunSoFar) {
  const std::string watched = (kCorpus / "ordinary-60s.replay").string();
  host::Replay original;
  {
    std::ifstream in(watched);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    ASSERT_TRUE(host::ParseReplay(text, original, error)) << error;
  }
  auto bounce = Watch(watched);
  ASSERT_NE(Window(), 0u);
  std::this_thread::sleep_for(3s);
  const host::Replay first = Save("bounce-0001.replay");
  for (int i = 0; i < 3; ++i) x.Xdotool({"key", "Next"});
  std::this_thread::sleep_for(1s);
  const host::Replay second = Save("bounce-0002.replay");
  x.Xdotool({"key", "Home"});
  std::this_thread::sleep_for(500ms);
  const host::Replay third = Save("bounce-0003.replay");
  x.Xdotool({"key", "End"});
  std::this_thread::sleep_for(500ms);
  const host::Replay fourth = Save("bounce-0004.replay");
  ASSERT_TRUE(bounce->Running()) << dir.Read("err.txt");
  x.Close(x.FindWindow("bounce", 5s));
  EXPECT_EQ(bounce->Wait(10s), 0);
  EXPECT_EQ(dir.Read("err.txt"), "");

  // Three seeks of 10 s from about 4 s of play, back to the start, and 2 s before the end.
  EXPECT_GT(first.end.at, 2500000u);
  EXPECT_GT(second.end.at, 30000000u);
  EXPECT_LT(second.end.at, 40000000u);
  EXPECT_LT(third.end.at, 2500000u);
  EXPECT_GE(fourth.end.at, original.end.at - 2000000);
  for (const host::Replay* saved : {&first, &second, &third, &fourth}) {
    EXPECT_EQ(saved->end.how, host::ReplayEnd::How::kStop);
    std::vector<host::KeyEvent> expected;
    for (const host::KeyEvent& k : original.keys) {
      if (k.at <= saved->end.at) expected.push_back(k);
    }
    ASSERT_EQ(saved->keys.size(), expected.size()) << saved->end.at;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(saved->keys[i].at, expected[i].at);
      EXPECT_EQ(saved->keys[i].code, expected[i].code);
    }
  }
  for (const char* name :
       {"bounce-0001.replay", "bounce-0002.replay", "bounce-0003.replay", "bounce-0004.replay"}) {
    ExpectVerifies(name);
  }
}

// A game key takes over at the replay's end, where a replay that was stopped holds still; what
// F9 saves then is the new branch: the replay, then the player's keys.
TEST_F(ReplayWindow, AGameKeyTakesOverAndTheNewBranchIsSaved) {
  auto bounce = Watch((kCorpus / "idle-60s.replay").string());
  const unsigned long w = Window();
  ASSERT_NE(w, 0u);
  std::this_thread::sleep_for(2s);
  x.Xdotool({"key", "End"});
  std::this_thread::sleep_for(1s);
  // Held at the end: a save there is the whole replay, and it waits.
  const host::Replay atEnd = Save("bounce-0001.replay");
  EXPECT_EQ(atEnd.end.at, 60000000u);
  ASSERT_EQ(x.Xdotool({"keydown", kLeftShift}), 0);
  std::this_thread::sleep_for(1500ms);
  x.Xdotool({"keyup", kLeftShift});
  std::this_thread::sleep_for(500ms);
  const host::Replay branch = Save("bounce-0002.replay");
  x.Close(w);
  EXPECT_EQ(bounce->Wait(10s), 0);

  ASSERT_EQ(branch.keys.size(), 2u);
  EXPECT_EQ(branch.keys[0].code, 0x2A);
  EXPECT_EQ(branch.keys[1].code, 0xAA);
  EXPECT_GE(branch.keys[0].at, 60000000u);
  EXPECT_GT(branch.end.at, branch.keys[1].at);
  ExpectVerifies("bounce-0001.replay");
  ExpectVerifies("bounce-0002.replay");
}

// A click on the bar along the top seeks to its place there.
TEST_F(ReplayWindow, AClickOnTheBarSeeksThere) {
  auto bounce = Watch((kCorpus / "idle-60s.replay").string());
  const unsigned long w = Window();
  ASSERT_NE(w, 0u);
  std::this_thread::sleep_for(2s);
  // The window is 640 x 480 and the picture fills it; the bar's track runs between the times.
  x.Xdotool({"mousemove", "--window", std::to_string(w), "320", "6", "click", "1"});
  std::this_thread::sleep_for(500ms);
  const host::Replay saved = Save("bounce-0001.replay");
  x.Close(w);
  EXPECT_EQ(bounce->Wait(10s), 0);
  EXPECT_GT(saved.end.at, 27000000u);
  EXPECT_LT(saved.end.at, 34000000u);
  ExpectVerifies("bounce-0001.replay");
}

// A replay that another build would play otherwise: the window says so over the picture and on
// standard error, and goes on playing.
TEST_F(ReplayWindow, AMismatchIsSaidAndThePlayGoesOn) {
  std::ifstream in(kCorpus / "ordinary-60s.replay");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  host::Replay replay;
  std::string error;
  ASSERT_TRUE(host::ParseReplay(text, replay, error)) << error;
  replay.keys[0].at += 100000;
  std::ofstream(dir.Path("moved.replay")) << host::FormatReplay(replay);
  auto bounce = Watch(dir.Path("moved.replay"));
  const unsigned long w = Window();
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(window_rig::WaitFor(
      [&] {
        return dir.Read("err.txt").find("differs from its replay: frame ") != std::string::npos;
      },
      20s))
      << dir.Read("err.txt");
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(bounce->Running());
  x.Close(w);
  EXPECT_EQ(bounce->Wait(10s), 0);
}

// The bar is the window's, over the picture on either display path, and never in F12's picture.
class ReplayBar : public ReplayWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(ReplayBar, IsDrawnOverThePictureAndNeverInAScreenshot) {
  auto bounce = Watch((kCorpus / "idle-60s.replay").string(), {}, GetParam());
  const unsigned long w = Window();
  ASSERT_NE(w, 0u);
  std::this_thread::sleep_for(3s);
  bounce->Stop();
  const window_rig::Image grab = x.Grab(w);
  bounce->Continue();
  x.Xdotool({"key", "F12"});
  const std::string shot = dir.Path("bounce-0001.png");
  EXPECT_TRUE(window_rig::WaitFor(
      [&] { return dir.Read("out.txt").find("saved as " + shot) != std::string::npos; }, 10s));
  x.Close(w);
  EXPECT_EQ(bounce->Wait(10s), 0);

  ASSERT_EQ(grab.width, 640);
  ASSERT_EQ(grab.height, 480);
  // At 480 rows the bar's band is the top 14, shaded over the sky; the sky below is light.
  auto darkShare = [&](int top, int bottom) {
    int dark = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x0 = 0; x0 < grab.width; ++x0) {
        const std::uint8_t* p = grab.At(x0, y);
        if (p[0] + p[1] + p[2] < 3 * 64) ++dark;
      }
    }
    return static_cast<double>(dark) / ((bottom - top) * grab.width);
  };
  EXPECT_GT(darkShare(0, 14), 0.6);
  EXPECT_LT(darkShare(20, 40), 0.1);
  // F12 saves the picture as seen, 1280 x 960 from this window: each of its 320 x 200 pixels in
  // its own colour at the middle of its block.
  const window_rig::Image png = window_rig::ReadPngImage(shot);
  ASSERT_EQ(png.width, 1280);
  ASSERT_EQ(png.height, 960);
  window_rig::Image picture;
  picture.width = 320;
  picture.height = 200;
  for (int y = 0; y < 200; ++y) {
    for (int x0 = 0; x0 < 320; ++x0) {
      const std::uint8_t* p = png.At((2 * x0 + 1) * 1280 / 640, (2 * y + 1) * 960 / 400);
      picture.rgb.insert(picture.rgb.end(), p, p + 3);
    }
  }
  bool found = false;
  for (const auto& f : window_rig::HeadlessFrames(dir, 180, 320, {})) {
    found = found || f.rgb == picture.rgb;
  }
  EXPECT_TRUE(found) << "F12's picture is no frame of the game's own";
}

INSTANTIATE_TEST_SUITE_P(Paths, ReplayBar, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& path) {
                           return path.param ? "Renderer" : "Surface";
                         });

TEST_F(ReplayWindow, WhatCannotFollowASeekOrOtherPicturesAreRefusedBeforeAWindowOpens) {
  const std::string replay = (kCorpus / "idle-60s.replay").string();
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  for (const Case& c : std::vector<Case>{
           {{"--wav", dir.Path("a.wav")}, "--wav follows one run from its start"},
           {{"--record-replay", dir.Path("a.replay")}, "(F9 saves what is watched)"},
           {{"--dir", (fs::path(BOUNCE_SOURCE_DIR) / "tests" / "replays" / "tiles").string()},
            "was made over other pictures than those in"},
       }) {
    auto bounce = Watch(replay, c.args);
    EXPECT_EQ(bounce->Wait(20s), 2) << c.says;
    EXPECT_NE(dir.Read("err.txt").find(c.says), std::string::npos) << dir.Read("err.txt");
    EXPECT_EQ(x.FindWindow("bounce", 100ms), 0u) << c.says;
  }
}

}  // namespace
