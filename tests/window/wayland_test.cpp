#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/hardware/crt_timing.h"
#include "window/wayland_rig.h"
#include "window/window_rig.h"

namespace {

using namespace std::chrono_literals;
using wayland_rig::Weston;
using wayland_rig::WestonSetup;
using window_rig::Child;
using window_rig::Clock;
using window_rig::Image;
using window_rig::TempDir;

constexpr std::uint64_t kFrameMicros = 14268;  // 1 / 70.086 Hz
// The nested X server's keycodes (evdev), which weston takes over as they are.
const std::string kLeftShift = "50";
const std::string kRightShift = "62";

// weston always draws a pointer, and the rig keeps it at the output's top left corner: these blocks
// of the picture (of 5 x 6 pixels at 1600 x 1200) are left out of every comparison, in the output
// and in the frames alike.
constexpr int kPointerColumns = 12;
constexpr int kPointerRows = 10;

void BlankCorner(Image& image, int bw, int bh) {
  for (int y = 0; y < std::min(image.height, kPointerRows * bh); ++y) {
    for (int x = 0; x < std::min(image.width, kPointerColumns * bw); ++x) {
      std::memset(&image.rgb[3 * (static_cast<std::size_t>(y) * image.width + x)], 0, 3);
    }
  }
}

Image Blanked(Image frame) {
  BlankCorner(frame, 1, 1);
  return frame;
}

// The output in blocks of 5 x 6, without the pointer's corner.
Image Shot(Weston& weston) {
  Image shot = weston.Screenshot();
  BlankCorner(shot, 5, 6);
  return shot;
}

// Under the leak checker: whole stacks, which the suppressions of SDL's Wayland driver need. The
// GL renderer on the processor cannot keep the game's pace with whole stacks at every allocation:
// that path is leak-checked on X11 (window_test.cpp), and only sanitized here.
void SanitizeForWayland(std::map<std::string, std::string>& env) {
  env["LSAN_OPTIONS"] =
      "suppressions=" BOUNCE_SOURCE_DIR "/tests/window/lsan_wayland.supp:print_suppressions=0";
  const char* asan = std::getenv("ASAN_OPTIONS");
  env["ASAN_OPTIONS"] =
      std::string(asan != nullptr ? asan : "") +
      (env["BOUNCE_DISPLAY"] == "renderer" ? ":detect_leaks=0" : ":fast_unwind_on_malloc=0");
  // SDL unloads EGL at its end as Mesa does its driver: kept loaded, their memory stays named.
  window_rig::KeepGlDriver(env);
  if (env.count("LD_PRELOAD") != 0) env["LD_PRELOAD"] += " libEGL.so.1 libEGL_mesa.so.0";
}

// bounce on weston's socket, with no X server to fall back on.
class WaylandTest : public ::testing::Test {
 protected:
  std::unique_ptr<Child> Start(Weston& weston, const std::vector<std::string>& args,
                               const std::string& path = "surface") {
    std::vector<std::string> argv = {BOUNCE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    auto env = weston.ClientEnv();
    env["BOUNCE_DISPLAY"] = path;
    env["SDL_AUDIODRIVER"] = "disk";
    env["SDL_DISKAUDIOFILE"] = dir.Path("audio.raw");
    // SDL's Wayland driver starts EGL, and so the GL driver, on either path.
    SanitizeForWayland(env);
    window_rig::UsePrivateHome(env, dir.Dir());
    launched = Clock::now();
    return std::make_unique<Child>(argv, env, dir.Path("out.txt"), dir.Path("err.txt"), dir.Dir());
  }
  std::uint64_t SinceLaunch() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - launched).count());
  }
  // The output with the game held still.
  Image StillScreenshot(Weston& weston, Child& bounce, std::uint64_t* wallMicros = nullptr) {
    bounce.Stop();
    if (wallMicros != nullptr) *wallMicros = SinceLaunch();
    Image shot = Shot(weston);
    bounce.Continue();
    return shot;
  }
  // Waits until the output shows one whole 320 x 200 picture in blocks of 5 x 6.
  bool WaitForWholePicture(Weston& weston, Image& picture) {
    return window_rig::WaitFor([&] { return window_rig::Unscale(Shot(weston), 5, 6, picture); },
                               15s);
  }

  TempDir dir;
  Clock::time_point launched;
};

// How much of the output is weston's background, which no picture of the game shows.
double BackgroundShare(const Image& shot) {
  if (shot.width == 0) return 0;
  std::size_t background = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const std::uint8_t* p = shot.At(x, y);
      if (p[0] == 255 && p[1] == 0 && p[2] == 255) ++background;
    }
  }
  return static_cast<double>(background) / (static_cast<double>(shot.width) * shot.height);
}

struct PictureCase {
  const char* path;
  int scale;
};

class WaylandPictureTest : public WaylandTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(WaylandPictureTest, TheOutputShowsTheHeadlessScreenshotOfTheSameMomentInRealPixels) {
  // 1600 x 1200 real pixels either way: each pixel of 320 x 200 is a block of 5 x 6. At scale 2
  // a picture drawn at the 800 x 600 logical size and blown up would have blocks of 2.5 x 3
  // doubled, with mixed seams that no clean block survives.
  const int scale = GetParam().scale;
  Weston weston({.width = 1600 / scale, .height = 1200 / scale, .scale = scale});
  ASSERT_TRUE(weston.Ok()) << weston.Error();
  auto bounce =
      Start(weston, {"--dir", BOUNCE_DATA_DIR, "--mute", "--fullscreen"}, GetParam().path);
  Image picture;
  ASSERT_TRUE(WaitForWholePicture(weston, picture)) << "never fullscreen and sharp";
  std::this_thread::sleep_until(launched + 3500ms);
  std::uint64_t wall = 0;
  const Image shot = StillScreenshot(weston, *bounce, &wall);
  ASSERT_EQ(shot.width, 1600);
  ASSERT_EQ(shot.height, 1200);
  ASSERT_TRUE(window_rig::Unscale(shot, 5, 6, picture));
  bounce->Signal(SIGTERM);
  ASSERT_EQ(bounce->Wait(10s), 143) << dir.Read("err.txt");
  EXPECT_EQ(dir.Read("err.txt"), "");

  const std::uint64_t last = wall / kFrameMicros + 1;
  const std::uint64_t first = last - 140;
  const auto frames = window_rig::HeadlessFrames(dir, first, last, {});
  std::optional<std::uint64_t> match;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    if (Blanked(frames[k]).rgb == picture.rgb) match = first + k;
  }
  ASSERT_TRUE(match.has_value()) << "no headless frame in the two seconds before the grab matches";
  EXPECT_LE(platform::crt::RetraceStartOfFrame(*match), wall);
}

INSTANTIATE_TEST_SUITE_P(PathsAndScales, WaylandPictureTest,
                         ::testing::Values(PictureCase{"surface", 1}, PictureCase{"surface", 2},
                                           PictureCase{"renderer", 1}, PictureCase{"renderer", 2}),
                         [](const auto& test) {
                           return std::string(test.param.path) + "AtScale" +
                                  std::to_string(test.param.scale);
                         });

TEST_F(WaylandTest, F11FillsTheOutputAndAltEnterPutsTheWindowBack) {
  Weston weston({.width = 800, .height = 600, .scale = 2});
  ASSERT_TRUE(weston.Ok()) << weston.Error();
  auto bounce = Start(weston, {"--dir", BOUNCE_DATA_DIR, "--mute", "--scale", "1", "--record-keys",
                               dir.Path("keys.txt")});
  ASSERT_TRUE(window_rig::WaitFor([&] { return BackgroundShare(weston.Screenshot()) < 0.9; }, 15s))
      << "the window never showed";
  std::this_thread::sleep_for(1s);
  const double windowed = BackgroundShare(weston.Screenshot());
  ASSERT_EQ(weston.Xdotool({"key", "F11"}), 0);
  Image picture;
  EXPECT_TRUE(WaitForWholePicture(weston, picture)) << "F11 did not fill the output sharply";
  ASSERT_EQ(weston.Xdotool(
                {"keydown", "Alt_L", "keydown", "Return", "keyup", "Return", "keyup", "Alt_L"}),
            0);
  EXPECT_TRUE(window_rig::WaitFor([&] { return BackgroundShare(weston.Screenshot()) > 0.5; }, 10s))
      << "Alt+Enter did not put the window back";
  window_rig::WaitFor([&] { return window_rig::RecordedCodes(dir.Read("keys.txt")).size() >= 2; },
                      5s);
  bounce->Signal(SIGTERM);
  EXPECT_EQ(bounce->Wait(10s), 143) << dir.Read("err.txt");
  EXPECT_GT(windowed, 0.5) << "a window of 320 x 240 leaves most of 800 x 600 to the background";
  // Alt itself reaches the game, as it would on a PC; Enter and F11 do not.
  EXPECT_EQ(window_rig::RecordedCodes(dir.Read("keys.txt")), (std::vector<int>{0x38, 0xB8}));
}

TEST_F(WaylandTest, TheShiftKeysMoveThePaddleThroughTheCompositorAndEscEnds) {
  TempDir refs;
  std::ofstream(refs.Path("left.keys")) << "2000 2A\n";
  std::ofstream(refs.Path("right.keys")) << "2000 36\n";
  const auto home = window_rig::HeadlessFrames(refs, 300, 300, {});
  const auto left = window_rig::HeadlessFrames(refs, 300, 300, {"--keys", refs.Path("left.keys")});
  const auto right =
      window_rig::HeadlessFrames(refs, 300, 300, {"--keys", refs.Path("right.keys")});
  ASSERT_NE(window_rig::Band(left[0]), window_rig::Band(home[0]));

  Weston weston({.width = 1600, .height = 1200, .scale = 1});
  ASSERT_TRUE(weston.Ok()) << weston.Error();
  auto bounce = Start(weston, {"--dir", BOUNCE_DATA_DIR, "--mute", "--fullscreen", "--record-keys",
                               dir.Path("keys.txt")});
  Image picture;
  ASSERT_TRUE(WaitForWholePicture(weston, picture));
  std::this_thread::sleep_until(launched + 2500ms);
  ASSERT_EQ(weston.Xdotool({"keydown", kLeftShift}), 0);
  std::this_thread::sleep_for(2000ms);
  Image afterLeft, afterRight;
  EXPECT_TRUE(window_rig::Unscale(StillScreenshot(weston, *bounce), 5, 6, afterLeft));
  weston.Xdotool({"keyup", kLeftShift});
  weston.Xdotool({"keydown", kRightShift});
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(window_rig::Unscale(StillScreenshot(weston, *bounce), 5, 6, afterRight));
  weston.Xdotool({"keyup", kRightShift});
  // Held a moment, as a finger would: the game looks at port 60h once a pass.
  weston.Xdotool({"keydown", "Escape"});
  std::this_thread::sleep_for(100ms);
  weston.Xdotool({"keyup", "Escape"});
  ASSERT_EQ(bounce->Wait(15s), 0) << dir.Read("err.txt");

  EXPECT_EQ(window_rig::Band(afterLeft), window_rig::Band(left[0]));
  EXPECT_EQ(window_rig::Band(afterRight), window_rig::Band(right[0]));
  EXPECT_EQ(window_rig::RecordedCodes(dir.Read("keys.txt")),
            (std::vector<int>{0x2A, 0xAA, 0x36, 0xB6, 0x01, 0x81}));
}

TEST_F(WaylandTest, F12SavesThePictureShownAndAMissingPictureShowsItsMessage) {
  TempDir empty;
  Weston weston({.width = 1600, .height = 1200, .scale = 1});
  ASSERT_TRUE(weston.Ok()) << weston.Error();
  auto bounce =
      Start(weston, {"--dir", empty.Dir(), "--mute", "--fullscreen", "--shots-dir", dir.Dir()});
  ASSERT_TRUE(window_rig::WaitFor([&] { return !dir.Read("out.txt").empty(); }, 15s));
  Image picture;
  ASSERT_TRUE(window_rig::WaitFor(
      [&] {
        return window_rig::Unscale(Shot(weston), 5, 6, picture) &&
               picture.rgb != std::vector<std::uint8_t>(picture.rgb.size(), 0);
      },
      15s))
      << "the message never showed";
  ASSERT_EQ(weston.Xdotool({"key", "F12"}), 0);
  // The line comes once the file is whole.
  ASSERT_TRUE(window_rig::WaitFor(
      [&] { return dir.Read("out.txt").find("screenshot saved as") != std::string::npos; }, 5s));
  // At the output's 1600 x 1200, as it is seen.
  Image saved;
  EXPECT_TRUE(
      window_rig::Unscale(window_rig::ReadPngImage(dir.Path("bounce-0001.png")), 5, 6, saved));
  EXPECT_EQ(Blanked(saved).rgb, picture.rgb) << "F12 saves the picture the window shows";
  EXPECT_TRUE(bounce->Running()) << "the message waits for a key; F12 is the window's own";
  ASSERT_EQ(weston.Xdotool({"key", "a"}), 0);
  EXPECT_EQ(bounce->Wait(10s), 1) << "the program's own exit code";
}

TEST_F(WaylandTest, TheCompositorGoingAwayEndsTheRunWithItsOutputsCompleteAndStatus69) {
  for (const char* path : {"surface", "renderer"}) {
    SCOPED_TRACE(path);
    Weston weston({.width = 800, .height = 600, .scale = 1});
    ASSERT_TRUE(weston.Ok()) << weston.Error();
    auto bounce = Start(weston,
                        {"--dir", BOUNCE_DATA_DIR, "--mute", "--wav", dir.Path("sound.wav"),
                         "--trace", dir.Path("trace.jsonl")},
                        path);
    ASSERT_TRUE(
        window_rig::WaitFor([&] { return BackgroundShare(weston.Screenshot()) < 0.9; }, 15s));
    std::this_thread::sleep_until(launched + 2500ms);
    weston.Kill();
    EXPECT_EQ(bounce->Wait(10s), 69);
    EXPECT_EQ(dir.Read("err.txt"),
              "bounce: the display went away (the connection to the Wayland compositor was "
              "lost)\n");
    window_rig::ExpectCompleteOutputs(dir);
  }
}

TEST_F(WaylandTest, ACompositorWithNoSeatIsRefusedInOneLineInsteadOfCrashing) {
  // weston's headless backend has no input devices, so no seat: SDL's Wayland driver would
  // dereference the seat it expects and die of SIGSEGV before the first picture.
  Weston weston({.width = 800, .height = 600, .scale = 1, .headless = true});
  ASSERT_TRUE(weston.Ok()) << weston.Error();
  for (const char* path : {"surface", "renderer"}) {
    SCOPED_TRACE(path);
    auto bounce = Start(weston, {"--dir", BOUNCE_DATA_DIR, "--mute"}, path);
    EXPECT_EQ(bounce->Wait(20s), 2);
    const std::string err = dir.Read("err.txt");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("no seat"), std::string::npos) << err;
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
  }
}

TEST_F(WaylandTest, UnderXwaylandTheWindowRunsOnX11FullscreenAndSharp) {
  Weston weston({.width = 1600, .height = 1200, .scale = 1, .xwayland = true});
  ASSERT_TRUE(weston.Ok()) << weston.Error();
  // A player whose desktop session names no Wayland display for the game: X11 through Xwayland.
  auto env = weston.ClientEnv();
  env["WAYLAND_DISPLAY"] = "";
  env["BOUNCE_DISPLAY"] = "surface";
  env["SDL_AUDIODRIVER"] = "dummy";
  SanitizeForWayland(env);
  // weston listens for X clients at once and starts Xwayland for the first one.
  env["DISPLAY"] = weston.XwaylandDisplay(10s);
  ASSERT_FALSE(env["DISPLAY"].empty()) << "weston did not start Xwayland";
  Child game({BOUNCE_EXE, "--dir", BOUNCE_DATA_DIR, "--mute", "--fullscreen"}, env,
             dir.Path("out.txt"), dir.Path("err.txt"), dir.Dir());
  Image picture;
  EXPECT_TRUE(window_rig::WaitFor(
      [&] {
        return window_rig::Unscale(Shot(weston), 5, 6, picture) &&
               picture.rgb != std::vector<std::uint8_t>(picture.rgb.size(), 0);
      },
      15s))
      << "never a sharp fullscreen picture under Xwayland";
  game.Signal(SIGTERM);
  EXPECT_EQ(game.Wait(10s), 143);
  EXPECT_EQ(dir.Read("err.txt"), "");
}

}  // namespace
