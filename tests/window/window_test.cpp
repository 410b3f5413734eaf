#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "host/core/frame.h"
#include "host/session/key_script.h"
#include "host/window/text_screen.h"
#include "platform/hardware/crt_timing.h"
#include "support/run_command.h"
#include "window/window_rig.h"

namespace {

using namespace std::chrono_literals;
using window_rig::Band;
using window_rig::Child;
using window_rig::Clock;
using window_rig::ExpectCompleteOutputs;
using window_rig::Geometry;
using window_rig::Image;
using window_rig::RecordedCodes;
using window_rig::TempDir;
using window_rig::XServer;

constexpr std::uint64_t kFrameMicros = 14268;  // 1 / 70.086 Hz
// The Shift keys go by X keycode (of the evdev map that Xvfb loads), since xdotool's Shift_R
// also presses Left Shift; the others by key name, since xdotool reads "9" as the digit.
const std::string kLeftShift = "50";
const std::string kRightShift = "62";
const std::string kEscape = "Escape";
const std::string kLetterA = "a";
const std::string kF11 = "F11";
const std::string kF12 = "F12";
const std::string kF10 = "F10";

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() = default;
  explicit WindowTest(const std::string& screen) : x(screen) {}
  void SetUp() override {
    if (!x.Ok()) GTEST_FAIL() << x.Error();
  }
  // `before` runs the game, as taskset does.
  std::unique_ptr<Child> Start(const std::vector<std::string>& args,
                               std::map<std::string, std::string> extraEnv = {},
                               std::vector<std::string> before = {}) {
    std::vector<std::string> argv = std::move(before);
    argv.push_back(BOUNCE_EXE);
    argv.insert(argv.end(), args.begin(), args.end());
    auto env = window_rig::WindowEnv(x, dir.Path("audio.raw"));
    for (const auto& [k, v] : extraEnv) env[k] = v;
    launched = Clock::now();
    return std::make_unique<Child>(argv, env, dir.Path("out.txt"), dir.Path("err.txt"), dir.Dir());
  }
  unsigned long Window() {
    const unsigned long w = x.FindWindow("bounce", 20s);
    if (w != 0) x.Focus(w);
    return w;
  }
  void SleepUntil(std::chrono::milliseconds sinceLaunch) {
    std::this_thread::sleep_until(launched + sinceLaunch);
  }
  // The window's pixels with the game held still, as 320 x 200 if each pixel is a clean block.
  Image StillPicture(Child& bounce, unsigned long w, int bw, int bh,
                     std::uint64_t* wallMicros = nullptr) {
    bounce.Stop();
    if (wallMicros != nullptr) {
      *wallMicros = static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - launched).count());
    }
    const Image grab = x.Grab(w);
    bounce.Continue();
    Image picture;
    EXPECT_TRUE(window_rig::Unscale(grab, bw, bh, picture))
        << "a " << grab.width << " x " << grab.height << " window without sharp " << bw << " x "
        << bh << " pixels";
    return picture;
  }

  XServer x;
  TempDir dir;
  Clock::time_point launched;
};

bool AllBlack(const Image& img) {
  for (std::uint8_t v : img.rgb) {
    if (v != 0) return false;
  }
  return true;
}

class PictureTest : public WindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PictureTest, TheWindowShowsTheHeadlessScreenshotOfTheSameMomentScaled) {
  // 1600 x 1200 shows every pixel of 320 x 200 as a block of 5 x 6.
  std::map<std::string, std::string> env = {{"BOUNCE_DISPLAY", GetParam()}};
  if (std::string(GetParam()) == "renderer") window_rig::UseRenderer(env);
  auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--scale", "5", "--mute"}, env);
  const unsigned long w = Window();
  ASSERT_NE(w, 0u);
  SleepUntil(3500ms);
  std::uint64_t wall = 0;
  const Image picture = StillPicture(*bounce, w, 5, 6, &wall);
  x.Close(w);
  ASSERT_EQ(bounce->Wait(10s), 0);

  // The virtual clock started after the process did and never runs ahead of the wall.
  const std::uint64_t last = wall / kFrameMicros + 1;
  const std::uint64_t first = last - 140;
  const auto frames = window_rig::HeadlessFrames(dir, first, last, {});
  std::optional<std::uint64_t> match;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    if (frames[k].rgb == picture.rgb) match = first + k;
  }
  ASSERT_TRUE(match.has_value()) << "no headless frame in the two seconds before the grab matches";
  EXPECT_LE(platform::crt::RetraceStartOfFrame(*match), wall);
}

INSTANTIATE_TEST_SUITE_P(Paths, PictureTest, ::testing::Values("surface", "renderer"),
                         [](const auto& test) { return std::string(test.param); });

TEST_F(WindowTest, AResizedWindowKeepsFourToThreeBetweenBlackBorders) {
  auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--scale", "2", "--mute"});
  const unsigned long w = Window();
  ASSERT_NE(w, 0u);
  SleepUntil(2500ms);
  x.Resize(w, 1000, 600);
  std::this_thread::sleep_for(500ms);
  bounce->Stop();
  const Image grab = x.Grab(w);
  bounce->Continue();
  x.Close(w);
  ASSERT_EQ(bounce->Wait(10s), 0);
  ASSERT_EQ(grab.width, 1000);
  ASSERT_EQ(grab.height, 600);
  // The picture is 800 x 600 in the middle; its sky is never black (the picture's own last
  // column is).
  for (int y = 0; y < 600; y += 7) {
    for (int x0 : {0, 50, 99, 900, 950, 999}) {
      const auto* p = grab.At(x0, y);
      ASSERT_EQ(p[0] + p[1] + p[2], 0) << "border at " << x0 << "," << y;
    }
  }
  for (int x0 : {100, 500, 896}) {
    const auto* p = grab.At(x0, 5);
    EXPECT_NE(p[0] + p[1] + p[2], 0) << "picture at " << x0;
  }
}

TEST_F(WindowTest, TheShiftKeysMoveThePaddleAndEscEndsAfterTheFade) {
  // Where the paddle ends up with one Shift key held for long: at either end of its run.
  TempDir refs;
  std::ofstream(refs.Path("left.keys")) << "2000 2A\n";
  std::ofstream(refs.Path("right.keys")) << "2000 36\n";
  const auto home = window_rig::HeadlessFrames(refs, 300, 300, {});
  const auto left = window_rig::HeadlessFrames(refs, 300, 300, {"--keys", refs.Path("left.keys")});
  const auto right =
      window_rig::HeadlessFrames(refs, 300, 300, {"--keys", refs.Path("right.keys")});
  ASSERT_NE(Band(left[0]), Band(home[0]));
  ASSERT_NE(Band(right[0]), Band(home[0]));

  auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--scale", "5", "--mute", "--record-keys",
                       dir.Path("keys.txt"), "--trace", dir.Path("trace.jsonl")},
                      {{"BOUNCE_WINDOW_STATS", dir.Path("stats.txt")}});
  const unsigned long w = Window();
  ASSERT_NE(w, 0u);
  SleepUntil(2500ms);
  ASSERT_EQ(x.Xdotool({"keydown", kLeftShift}), 0);
  std::this_thread::sleep_for(2000ms);
  const Image afterLeft = StillPicture(*bounce, w, 5, 6);
  x.Xdotool({"keyup", kLeftShift});
  x.Xdotool({"keydown", kRightShift});
  std::this_thread::sleep_for(2500ms);
  const Image afterRight = StillPicture(*bounce, w, 5, 6);
  x.Xdotool({"keyup", kRightShift});
  const auto escAt = Clock::now();
  // Held a moment, as a finger would: the game looks at port 60h once a pass.
  x.Xdotool({"keydown", kEscape});
  std::this_thread::sleep_for(100ms);
  x.Xdotool({"keyup", kEscape});
  ASSERT_EQ(bounce->Wait(15s), 0);
  const auto ended = Clock::now() - escAt;

  EXPECT_EQ(Band(afterLeft), Band(left[0])) << "Left Shift did not take the paddle to the left end";
  EXPECT_EQ(Band(afterRight), Band(right[0]))
      << "Right Shift did not take the paddle to the right end";
  EXPECT_EQ(RecordedCodes(dir.Read("keys.txt")),
            (std::vector<int>{0x2A, 0xAA, 0x36, 0xB6, 0x01, 0x81}));
  // The benchmark's statistics hear the same keys reach port 60h, at the same virtual moments.
  std::string recorded;
  std::istringstream stats(dir.Read("stats.txt"));
  for (std::string kind, line; std::getline(stats, line);) {
    std::istringstream in(line);
    std::string wall, at, code;
    if (in >> kind >> wall >> at >> code && kind == "key") {
      recorded += host::FormatKeyEvent(
          {std::stoull(at), static_cast<std::uint8_t>(std::stoi(code, nullptr, 16))});
    }
  }
  EXPECT_EQ(recorded, dir.Read("keys.txt"));
  // The fade to black takes 65 retraces in real time before the program returns to text mode.
  EXPECT_GE(ended, 65 * std::chrono::microseconds(kFrameMicros));
  const std::string trace = dir.Read("trace.jsonl");
  EXPECT_NE(trace.find("\"event\":\"exit\",\"code\":0"), std::string::npos);
}

// Two keys held in turn, each long enough to take the paddle to a bound, with the options given:
// what the paddle's rows show after each, and every code that reached port 60h.
struct HeldInTurn {
  Image afterFirst, afterSecond;
  std::vector<int> codes;
};

class KeysTest : public WindowTest {
 protected:
  // `codes`: how many reach port 60h, waited for before the window is closed.
  HeldInTurn HoldInTurn(const std::vector<std::string>& options, const std::string& first,
                        const std::string& second, std::size_t codes,
                        const std::string& tapped = "") {
    std::vector<std::string> args = {"--dir",  BOUNCE_DATA_DIR, "--scale",           "5",
                                     "--mute", "--record-keys", dir.Path("keys.txt")};
    args.insert(args.end(), options.begin(), options.end());
    auto bounce = Start(args);
    const unsigned long w = Window();
    HeldInTurn held;
    if (w == 0) {
      ADD_FAILURE() << "no window";
      return held;
    }
    SleepUntil(2500ms);
    x.Xdotool({"keydown", first});
    std::this_thread::sleep_for(2000ms);
    held.afterFirst = StillPicture(*bounce, w, 5, 6);
    x.Xdotool({"keyup", first});
    std::this_thread::sleep_for(200ms);
    x.Xdotool({"keydown", second});
    std::this_thread::sleep_for(2500ms);
    held.afterSecond = StillPicture(*bounce, w, 5, 6);
    x.Xdotool({"keyup", second});
    if (!tapped.empty()) {
      // Held a moment, as a finger would: the game looks at port 60h once a pass.
      x.Xdotool({"keydown", tapped});
      std::this_thread::sleep_for(100ms);
      x.Xdotool({"keyup", tapped});
    }
    // The last release reaches port 60h a pass or so after its event.
    window_rig::WaitFor([&] { return RecordedCodes(dir.Read("keys.txt")).size() >= codes; }, 5s);
    x.Close(w);
    EXPECT_EQ(bounce->Wait(10s), 0);
    held.codes = RecordedCodes(dir.Read("keys.txt"));
    return held;
  }

  // The paddle at either end of its run, from headless runs with a Shift key held for long.
  void SetUp() override {
    WindowTest::SetUp();
    std::ofstream(refs.Path("left.keys")) << "2000 2A\n";
    std::ofstream(refs.Path("right.keys")) << "2000 36\n";
    leftEnd =
        Band(window_rig::HeadlessFrames(refs, 300, 300, {"--keys", refs.Path("left.keys")})[0]);
    rightEnd =
        Band(window_rig::HeadlessFrames(refs, 300, 300, {"--keys", refs.Path("right.keys")})[0]);
  }

  TempDir refs;
  std::vector<std::uint8_t> leftEnd, rightEnd;
};

TEST_F(KeysTest, TheArrowKeysHoldTheShiftKeysAndTheGameSeesShiftsCodes) {
  const HeldInTurn held = HoldInTurn({}, "Left", "Right", 4);
  EXPECT_EQ(Band(held.afterFirst), leftEnd) << "the left arrow did not take the paddle left";
  EXPECT_EQ(Band(held.afterSecond), rightEnd) << "the right arrow did not take it right";
  EXPECT_EQ(held.codes, (std::vector<int>{0x2A, 0xAA, 0x36, 0xB6}));
}

TEST_F(KeysTest, TheExactKeyboardPassesTheArrowsAndPThroughAsThePcSendsThem) {
  const HeldInTurn held = HoldInTurn({"--exact-keys"}, "Left", "Right", 10, "p");
  EXPECT_NE(Band(held.afterFirst), leftEnd) << "the left arrow moved the paddle";
  EXPECT_EQ(held.codes,
            (std::vector<int>{0xE0, 0x4B, 0xE0, 0xCB, 0xE0, 0x4D, 0xE0, 0xCD, 0x19, 0x99}));
}

TEST_F(KeysTest, OneSwitchAloneTakesThePaddleToBothBounds) {
  const HeldInTurn held = HoldInTurn({"--one-switch"}, "space", "space", 4);
  EXPECT_EQ(Band(held.afterFirst), leftEnd) << "the first press did not take the paddle left";
  EXPECT_EQ(Band(held.afterSecond), rightEnd) << "the second press did not take it right";
  EXPECT_EQ(held.codes, (std::vector<int>{0x2A, 0xAA, 0x36, 0xB6}));
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramAtOnce) {
  auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--mute", "--trace", dir.Path("trace.jsonl")});
  const unsigned long w = Window();
  ASSERT_NE(w, 0u);
  SleepUntil(2500ms);
  const auto closedAt = Clock::now();
  x.Close(w);
  ASSERT_EQ(bounce->Wait(10s), 0);
  EXPECT_LT(Clock::now() - closedAt, 1s);
  // Switched off, not ended by the program: no fade, no exit of its own.
  EXPECT_EQ(dir.Read("trace.jsonl").find("\"event\":\"exit\""), std::string::npos);
}

// 320 x 200 from the picture at `at` on `image`, one output pixel from the middle of each source
// pixel: with area scaling it is wholly inside it, so it has exactly its colour.
Image Sample(const Image& image, const Geometry& at) {
  Image picture;
  picture.width = 320;
  picture.height = 200;
  picture.rgb.resize(320 * 200 * 3);
  for (int y = 0; y < 200; ++y) {
    const int sy = at.y + (2 * y + 1) * at.height / 400;
    for (int x0 = 0; x0 < 320; ++x0) {
      const int sx = at.x + (2 * x0 + 1) * at.width / 640;
      std::memcpy(&picture.rgb[3 * (static_cast<std::size_t>(y) * 320 + x0)], image.At(sx, sy), 3);
    }
  }
  return picture;
}

// The first of `frames` (numbered from `first`) that is `picture`.
std::optional<std::uint64_t> MatchingFrame(const std::vector<Image>& frames, std::uint64_t first,
                                           const Image& picture) {
  for (std::size_t k = 0; k < frames.size(); ++k) {
    if (frames[k].rgb == picture.rgb) return first + k;
  }
  return std::nullopt;
}

TEST_F(WindowTest, WindowKeysAreNotPassedOnAndF12SavesThePictureShown) {
  auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--scale", "2", "--mute", "--record-keys",
                       dir.Path("keys.txt"), "--shots-dir", dir.Dir()});
  const unsigned long w = Window();
  ASSERT_NE(w, 0u);
  x.WatchRoot();
  SleepUntil(2500ms);
  const Geometry windowed = x.Where(w);
  ASSERT_EQ(x.Xdotool({"key", kF12}), 0);
  ASSERT_EQ(x.Xdotool({"key", kF11}), 0);
  // Xvfb has no window manager: the window covers the screen by itself, and asks no one.
  const Geometry full = x.WaitForGeometry(w, {0, 0, 1920, 1440}, 5s);
  ASSERT_EQ(
      x.Xdotool({"keydown", "Alt_L", "keydown", "Return", "keyup", "Return", "keyup", "Alt_L"}), 0);
  const Geometry back = x.WaitForGeometry(w, windowed, 5s);
  // Alt's release reaches port 60h a pass or so after the event: closing before it would
  // switch the machine off with the key still down.
  window_rig::WaitFor([&] { return RecordedCodes(dir.Read("keys.txt")).size() >= 2; }, 5s);
  x.Close(w);
  ASSERT_EQ(bounce->Wait(10s), 0);

  EXPECT_EQ(full, (Geometry{0, 0, 1920, 1440})) << "F11 on";
  EXPECT_EQ(back, windowed) << "Alt+Enter off";
  EXPECT_EQ(x.FullscreenRequests(w), std::vector<int>{});
  // Alt itself reaches the game, as it would on a PC; Enter, F11 and F12 do not.
  EXPECT_EQ(RecordedCodes(dir.Read("keys.txt")), (std::vector<int>{0x38, 0xB8}));

  const std::string shot = dir.Path("bounce-0001.png");
  ASSERT_TRUE(std::filesystem::exists(shot));
  EXPECT_NE(dir.Read("out.txt").find(shot), std::string::npos) << dir.Read("out.txt");
  // The picture as the player sees it, 4:3 and sharp, and never smaller than 1280 x 960 even
  // from a window of 640 x 480: each pixel of a frame of the game a short while into play is
  // there whole, in its own colour.
  const Image png = window_rig::ReadPngImage(shot);
  ASSERT_EQ(png.width, 1280);
  ASSERT_EQ(png.height, 960);
  const auto frames = window_rig::HeadlessFrames(dir, 100, 300, {});
  EXPECT_TRUE(MatchingFrame(frames, 100, Sample(png, {0, 0, 1280, 960})).has_value());
}

// A 16:9 screen, so that the picture has black borders at its sides when it fills it.
class FullscreenTest : public WindowTest, public ::testing::WithParamInterface<bool> {
 protected:
  FullscreenTest() : WindowTest("1920x1080x24") {}
};

TEST_P(FullscreenTest, F11FillsTheScreenAtFourToThreeAndF11AgainPutsTheWindowBack) {
  const bool hungManager = GetParam();
  if (hungManager) {
    x.WatchRoot();
    x.PretendWindowManager();
  }
  auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--scale", "3", "--mute"});
  const unsigned long w = Window();
  ASSERT_NE(w, 0u);
  const Geometry windowed = x.Where(w);
  ASSERT_EQ(windowed.width, 960);
  ASSERT_EQ(windowed.height, 720);
  SleepUntil(2500ms);
  ASSERT_EQ(x.Xdotool({"key", kF11}), 0);
  const Geometry screen{0, 0, 1920, 1080};
  ASSERT_EQ(x.WaitForGeometry(w, screen, 5s), screen) << "the window covers the screen";
  // Time to draw the picture anew at its new size.
  std::this_thread::sleep_for(1s);
  bounce->Stop();
  const auto fullAt = Clock::now() - launched;
  const Image root = x.Grab(x.Root());
  bounce->Continue();

  ASSERT_EQ(x.Xdotool({"key", kF11}), 0);
  ASSERT_EQ(x.WaitForGeometry(w, windowed, 5s), windowed) << "F11 again gives the window back";
  std::this_thread::sleep_for(1s);
  bounce->Stop();
  const auto backAt = Clock::now() - launched;
  const Image window = x.Grab(w);
  bounce->Continue();
  x.Close(w);
  ASSERT_EQ(bounce->Wait(10s), 0);
  if (hungManager) {
    const std::vector<int> requests = x.FullscreenRequests(w);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), 1) << "the manager was asked first";
  }

  // The screen: 1440 x 1080 of picture between two black bands of 240.
  ASSERT_EQ(root.width, 1920);
  ASSERT_EQ(root.height, 1080);
  for (int y = 0; y < 1080; ++y) {
    for (int x0 = 0; x0 < 1920; ++x0) {
      if (x0 >= 240 && x0 < 1680) continue;
      const auto* p = root.At(x0, y);
      ASSERT_EQ(p[0] + p[1] + p[2], 0) << "border at " << x0 << "," << y;
    }
  }
  const Image full = Sample(root, {240, 0, 1440, 1080});
  const Image back = Sample(window, {0, 0, 960, 720});

  // The whole picture, hills and paddle too, as the headless run shows it at some frame in the
  // two seconds before each grab.
  auto micros = [](auto d) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(d).count());
  };
  const std::uint64_t first = micros(fullAt) / kFrameMicros - 140;
  const std::uint64_t last = micros(backAt) / kFrameMicros + 1;
  const auto frames = window_rig::HeadlessFrames(dir, first, last, {});
  const auto fullFrame = MatchingFrame(frames, first, full);
  const auto backFrame = MatchingFrame(frames, first, back);
  ASSERT_TRUE(fullFrame.has_value()) << "the screen does not show a frame of the game";
  ASSERT_TRUE(backFrame.has_value()) << "the window put back does not show a frame of the game";
  EXPECT_LT(*fullFrame, *backFrame);
}

INSTANTIATE_TEST_SUITE_P(Managers, FullscreenTest, ::testing::Bool(), [](const auto& test) {
  return std::string(test.param ? "AManagerThatNeverAnswers" : "NoWindowManager");
});

// The raw samples that SDL's disk driver wrote: 32-bit float, mono, 48000 Hz.
std::vector<float> ReadSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> s(bytes.size() / sizeof(float));
  std::memcpy(s.data(), bytes.data(), s.size() * sizeof(float));
  return s;
}

struct Tone {
  double start = 0;     // seconds
  double sounding = 0;  // seconds above the threshold: a starved process's gap does not count
  double hz = 0;
};

// Stretches of sound separated by at least 20 ms of near silence.
std::vector<Tone> FindTones(const std::vector<float>& s, float threshold) {
  std::vector<Tone> tones;
  constexpr double kRate = 48000;
  std::size_t i = 0;
  while (i < s.size()) {
    if (std::fabs(s[i]) < threshold) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    std::size_t last = i;
    std::size_t loud = 0;
    int crossings = 0;
    std::size_t firstCrossing = 0;
    for (; i < s.size() && i - last < 960; ++i) {
      if (std::fabs(s[i]) >= threshold) {
        ++loud;
        if ((s[i] < 0) != (s[last] < 0)) {
          ++crossings;
          if (firstCrossing == 0) firstCrossing = i;
        }
        last = i;
      }
    }
    Tone t;
    t.start = static_cast<double>(begin) / kRate;
    // The edges themselves fall below the threshold for a sample or so each.
    t.sounding = static_cast<double>(loud + static_cast<std::size_t>(crossings)) / kRate;
    // Two edges a period; a tone of a single period is timed by its first half.
    t.hz = crossings >= 4
               ? crossings / (2 * t.sounding)
               : (firstCrossing > begin ? kRate / (2.0 * static_cast<double>(firstCrossing - begin))
                                        : 0.0);
    tones.push_back(t);
  }
  return tones;
}

TEST_F(WindowTest, TheSpeakerSoundsTheBounceTonesAtTheirPitchLengthAndTime) {
  auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--scale", "1", "--stop-at", "4500", "--trace",
                       dir.Path("trace.jsonl")},
                      {{"BOUNCE_WINDOW_STATS", dir.Path("stats.txt")}});
  ASSERT_NE(Window(), 0u);
  ASSERT_EQ(bounce->Wait(30s), 124);

  struct Change {
    double t;
    double hz;
  };
  std::vector<Change> changes;
  std::istringstream trace(dir.Read("trace.jsonl"));
  for (std::string line; std::getline(trace, line);) {
    if (line.find("\"speaker\"") == std::string::npos) continue;
    const auto t = std::stoull(line.substr(line.find("\"t\":") + 4));
    const auto hz = std::stod(line.substr(line.find("\"hz\":") + 5));
    changes.push_back({static_cast<double>(t) / 1e6, hz});
  }
  ASSERT_GE(changes.size(), 4u) << "a high and a low bounce within 4.5 s";

  const auto samples = ReadSamples(dir.Path("audio.raw"));
  const auto tones = FindTones(samples, 0.06f);
  float loudest = 0;
  for (float v : samples) loudest = std::max(loudest, std::fabs(v));
  // --volume 40: a square wave of 0.08; the band-limited edges do not overshoot much.
  EXPECT_LT(loudest, 0.09f);
  EXPECT_GT(loudest, 0.07f);

  // Where the sound's mapping onto the device's clock moved, in seconds. SDL's disk writer sleeps
  // a buffer at a time, so its clock runs slow of the wall's, the more so under load; the mapping
  // follows it in the silences.
  struct Move {
    double t;
    double by;
  };
  std::vector<Move> moves;
  std::vector<std::string> latencies;
  std::istringstream stats(dir.Read("stats.txt"));
  for (std::string line; std::getline(stats, line);) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "speaker") latencies.push_back(line);
    if (kind != "sound_moved") continue;
    double t = 0, by = 0;
    in >> t >> by;
    moves.push_back({t / 1e6, by / 1e6});
  }
  auto movedBetween = [&moves](double after, double upTo) {
    double by = 0;
    for (const Move& m : moves) by += m.t > after && m.t <= upTo ? m.by : 0.0;
    return by;
  };

  std::vector<Change> ons;
  std::vector<double> lengths;
  for (std::size_t k = 0; k + 1 < changes.size(); k += 2) {
    ASSERT_GT(changes[k].hz, 0);
    ASSERT_EQ(changes[k + 1].hz, 0);
    ons.push_back(changes[k]);
    lengths.push_back(changes[k + 1].t - changes[k].t);
  }
  ASSERT_EQ(tones.size(), ons.size()) << "every tone reached the device, nothing else did";
  bool high = false, low = false;
  for (std::size_t k = 0; k < ons.size(); ++k) {
    const double expectedHz = ons[k].hz;
    high = high || std::fabs(expectedHz - 1000) < 1;
    low = low || std::fabs(expectedHz - 100) < 1;
    EXPECT_NEAR(tones[k].hz, expectedHz, expectedHz * 0.02) << "tone " << k;
    // While a tone sounds the mapping only moves later, to keep the queue from running dry, and
    // the tone is then that much longer.
    const double off = ons[k].t + lengths[k];
    for (const Move& m : moves) {
      if (m.t > ons[k].t && m.t < off) {
        EXPECT_GT(m.by, 0) << "tone " << k << " at " << m.t;
      }
    }
    const double stretched = movedBetween(ons[k].t, off - 0.5e-6);
    // The speaker cone's release adds a millisecond or so above the threshold.
    EXPECT_NEAR(tones[k].sounding, lengths[k] + stretched + 0.0005, 0.0015) << "tone " << k;
    // The gaps between tones are those of the virtual clock and the moves in between, within
    // the silence that the device plays when a starved process lets the queue run dry.
    const double gap = ons[k].t - ons[0].t;
    const double shifted = movedBetween(ons[0].t, ons[k].t);
    EXPECT_NEAR(tones[k].start - tones[0].start, gap + shifted, 0.05 * gap + 0.002)
        << "tone " << k << ", the mapping moved " << shifted << " s in between";
  }
  EXPECT_TRUE(high && low);
  // From each speaker change to the device: what was queued ahead of it. A tone cannot move the
  // mapping back, so over its length the queue grows by as much as the device's clock runs slow,
  // which the moves of the whole run measure.
  double back = 0;
  for (const Move& m : moves) back -= std::min(m.by, 0.0);
  const double slow = back / 4.5;
  ASSERT_EQ(latencies.size(), changes.size());
  for (std::size_t k = 0; k < changes.size(); ++k) {
    const double sounded = changes[k].hz == 0 ? changes[k].t - changes[k - 1].t : 0.0;
    const std::string& line = latencies[k];
    EXPECT_LE(std::stod(line.substr(line.rfind(' ') + 1)), 30.0 + 1000 * slow * sounded)
        << line << "; the device's clock ran " << 100 * slow << "% slow";
  }
}

TEST_F(WindowTest, AMissingPictureShowsItsMessageUntilAKeyIsPressed) {
  TempDir empty;
  Child headless({BOUNCE_EXE, "--headless", "--dir", empty.Dir()}, {}, dir.Path("h.out"),
                 dir.Path("h.err"));
  const auto status = headless.Wait(20s);
  ASSERT_TRUE(status.has_value());
  auto bounce = Start({"--dir", empty.Dir(), "--scale", "5", "--mute"});
  const unsigned long w = Window();
  ASSERT_NE(w, 0u);
  Image picture;
  const auto give_up = Clock::now() + 15s;
  do {
    std::this_thread::sleep_for(100ms);
    picture = StillPicture(*bounce, w, 5, 6);
  } while (AllBlack(picture) && Clock::now() < give_up);

  const std::string console = dir.Read("out.txt");
  EXPECT_NE(console.find("ERROR: File not found - 6picts.pcx"), std::string::npos) << console;
  host::Frame expected;
  // Under the game's line, where bounce looked and how to give it pictures, as the terminal is
  // told.
  const std::string note = "\r\nbounce looked for 6picts.pcx and 6pozadie.pcx in " +
                           empty.Dir().string() +
                           ".\r\nGive it a folder of pictures with --dir FOLDER, or make your "
                           "own from a photo with bounce-pictures.\r\n";
  host::window::DrawTextScreen(console + note, expected);
  EXPECT_EQ(picture.rgb, expected.Rgb()) << "the window shows the console text and the note";

  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(bounce->Running()) << "the message waits for the player";
  ASSERT_EQ(x.Xdotool({"key", kLetterA}), 0);
  EXPECT_EQ(bounce->Wait(10s), status) << "the program's own exit code";
}

TEST_F(WindowTest, ANoSoundDevicePlaysSilentlyWithOneLineOfWarning) {
  auto bounce =
      Start({"--dir", BOUNCE_DATA_DIR, "--stop-at", "2000"}, {{"SDL_AUDIODRIVER", "nosuchdevice"}});
  ASSERT_NE(Window(), 0u);
  EXPECT_EQ(bounce->Wait(20s), 124);
  const std::string err = dir.Read("err.txt");
  EXPECT_NE(err.find("bounce: no sound device"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(WindowTest, ChoosingTheProcessorPathLeavesNoGlDriverInTheProcess) {
  // Xvfb's OpenGL runs on the processor, so bounce's own look at it must choose the surface path,
  // and the driver it looked at (Mesa's, with LLVM) must not stay mapped for the run.
  auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--mute", "--stop-at", "3000"},
                      {{"BOUNCE_DISPLAY", ""}, {"BOUNCE_WINDOW_STATS", dir.Path("stats.txt")}});
  ASSERT_NE(Window(), 0u);
  std::ifstream maps("/proc/" + std::to_string(bounce->Pid()) + "/maps");
  std::vector<std::string> driver;
  for (std::string line; std::getline(maps, line);) {
    for (const char* part : {"libLLVM", "/dri/", "libGLX_mesa", "libgallium"}) {
      if (line.find(part) != std::string::npos) driver.push_back(line);
    }
  }
  ASSERT_EQ(bounce->Wait(30s), 124);
  EXPECT_EQ(dir.Read("stats.txt").rfind("display surface\n", 0), 0u) << dir.Read("stats.txt");
  EXPECT_TRUE(driver.empty()) << driver.front();
}

TEST_F(WindowTest, TheVirtualClockFollowsTheWallClockAndSleeps) {
  auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--scale", "2", "--mute", "--stop-at", "3000"},
                      {{"BOUNCE_WINDOW_STATS", dir.Path("stats.txt")}});
  ASSERT_NE(Window(), 0u);
  ASSERT_EQ(bounce->Wait(30s), 124);
  const auto wall = Clock::now() - launched;
  EXPECT_GE(wall, 3s) << "three seconds of virtual time take three of the wall";

  std::istringstream stats(dir.Read("stats.txt"));
  std::uint64_t lastFrame = 0, presents = 0, lead = ~0ull;
  long long firstAt = 0, lastAt = 0;
  double wallS = 0, cpuS = 0;
  for (std::string line; std::getline(stats, line);) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "present") {
      long long at = 0;
      std::uint64_t frame = 0;
      in >> at >> frame;
      if (lastFrame > 0) {
        EXPECT_GT(frame, lastFrame) << "frames reach the screen in order";
      }
      lastFrame = frame;
      // From the fade-in on, every frame differs from the one before.
      if (frame < 1000000) continue;
      if (presents == 0) firstAt = at;
      lastAt = at;
      ++presents;
    } else if (kind == "summary") {
      std::sscanf(line.c_str(), "summary wall_s=%lf cpu_s=%lf", &wallS, &cpuS);
      lead = std::stoull(line.substr(line.find("most_lead_us=") + 13));
    }
  }
  ASSERT_GT(wallS, 0.0) << dir.Read("stats.txt");
  EXPECT_LE(lead, 4000u) << "never more than a few milliseconds ahead of the wall";
  // One picture per refresh of Xvfb's 60 Hz at most, and most refreshes get one (a debug build
  // with sanitizers takes longer over a whole picture in the fade than a refresh lasts).
  ASSERT_GT(presents, 50u);
  const double rate =
      static_cast<double>(presents - 1) / (static_cast<double>(lastAt - firstAt) / 1e6);
  EXPECT_GT(rate, 40.0);
  EXPECT_LT(rate, 61.0);
  EXPECT_LT(cpuS, wallS / 2) << "the pacer sleeps, it does not spin";
}

// ffprobe's value of one entry of the first stream of a kind ("v" or "a"), or of the file.
std::string ProbeEntry(const std::string& path, const std::string& streams,
                       const std::string& entry) {
  std::vector<std::string> argv = {"ffprobe", "-v", "error"};
  if (!streams.empty()) argv.insert(argv.end(), {"-select_streams", streams});
  argv.insert(argv.end(), {"-show_entries", entry, "-of", "csv=p=0", path});
  const auto run = test_support::RunCommand(argv);
  std::string out = run.status == 0 ? run.out : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
  return out;
}

TEST_F(WindowTest, RecordingsKeepEveryFrameAndSampleAndF10MakesNumberedMp4s) {
  // The whole run as lossless video beside two recordings made with F10.
  auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--mute", "--video", dir.Path("run.mkv"),
                       "--shots-dir", dir.Dir()});
  const unsigned long w = Window();
  ASSERT_NE(w, 0u);
  SleepUntil(1000ms);
  ASSERT_EQ(x.Xdotool({"key", kF10}), 0);
  EXPECT_NE(x.FindWindow("bounce - recording", 5s), 0u) << "the title says it records";
  SleepUntil(3500ms);
  ASSERT_EQ(x.Xdotool({"key", kF10}), 0);
  EXPECT_NE(x.FindWindow("bounce", 5s), 0u) << "and no more after";
  SleepUntil(4000ms);
  ASSERT_EQ(x.Xdotool({"key", kF10}), 0);
  SleepUntil(5000ms);
  // The close button ends the second recording with the program.
  x.Close(w);
  ASSERT_EQ(bounce->Wait(30s), 0) << dir.Read("err.txt");
  EXPECT_EQ(dir.Read("err.txt"), "");

  const std::string out = dir.Read("out.txt");
  for (const char* name : {"bounce-0001.mp4", "bounce-0002.mp4"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.Path(name);
    EXPECT_NE(out.find("recording saved as " + path), std::string::npos) << out;
    EXPECT_EQ(ProbeEntry(path, "v", "stream=codec_name,width,height,r_frame_rate"),
              "h264,960,720,125875/1796");
    EXPECT_EQ(ProbeEntry(path, "a", "stream=codec_name"), "aac");
    // Picture and sound side by side from start to end, every frame there.
    const double picture = std::stod(ProbeEntry(path, "v", "stream=duration"));
    const double sound = std::stod(ProbeEntry(path, "a", "stream=duration"));
    EXPECT_NEAR(sound, picture, 0.025);
    const double frames = std::stod(ProbeEntry(path, "v", "stream=nb_frames"));
    EXPECT_NEAR(frames, picture * 125875.0 / 1796.0, 1.0);
  }
  EXPECT_NEAR(std::stod(ProbeEntry(dir.Path("bounce-0001.mp4"), "", "format=duration")), 2.5, 0.5);
  EXPECT_NEAR(std::stod(ProbeEntry(dir.Path("bounce-0002.mp4"), "", "format=duration")), 1.0, 0.5);

  // The run's lossless video holds every VGA frame and every sample of the headless run: one
  // frame dropped would shift the frames after it, one sample the sound.
  const double length = std::stod(ProbeEntry(dir.Path("run.mkv"), "", "format=duration"));
  ASSERT_GT(length, 4.0);
  const std::uint64_t last = static_cast<std::uint64_t>(length * 125875.0 / 1796.0) - 2;
  const auto shots = window_rig::HeadlessFrames(dir, last - 1, last, {"--wav", dir.Path("h.wav")});
  const auto frame =
      test_support::RunCommand({"ffmpeg", "-v", "error", "-i", dir.Path("run.mkv"), "-vf",
                                "select=eq(n\\," + std::to_string(last) + ")", "-frames:v", "1",
                                "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  EXPECT_TRUE(frame.out == std::string(shots[1].rgb.begin(), shots[1].rgb.end()))
      << "frame " << last;
  const auto sound = test_support::RunCommand(
      {"ffmpeg", "-v", "error", "-i", dir.Path("run.mkv"), "-map", "0:a", "-f", "s16le", "-"});
  const std::string wav = dir.Read("h.wav").substr(44);
  const std::size_t common = std::min(wav.size(), sound.out.size());
  ASSERT_GT(common, 48000u * 2 * 4);
  EXPECT_TRUE(sound.out.compare(0, common, wav, 0, common) == 0);
}

// The game, the window and the encoders on one core at the largest size: the encoders cannot keep
// the frames' pace, and whichever recording it is, --video's or F10's, the title says so at once
// with the size that would keep it, as standard error does.
TEST_F(WindowTest, EncodersThatCannotKeepPaceSayItInTheTitle) {
  struct Case {
    const char* what;
    bool f10;
    std::string said;  // how standard error names the recording
  };
  for (const Case& c : {Case{"--video", false, "--video " + dir.Path("run.mp4")},
                        Case{"F10", true, "recording " + dir.Path("bounce-0001.mp4")}}) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--dir",     BOUNCE_DATA_DIR, "--mute", "--video-size",
                                     "4096x3072", "--shots-dir",   dir.Dir()};
    if (!c.f10) args.insert(args.end(), {"--video", dir.Path("run.mp4")});
    auto bounce = Start(args, {}, {"taskset", "-c", "0"});
    const unsigned long w = Window();
    ASSERT_NE(w, 0u);
    if (c.f10) {
      ASSERT_EQ(x.Xdotool({"key", kF10}), 0);
    }
    const std::string said = "bounce - recording (slowing play: ";
    std::string title;
    for (const auto end = Clock::now() + 40s; Clock::now() < end;) {
      title = x.Title(w);
      if (title.rfind(said, 0) == 0) break;
      std::this_thread::sleep_for(100ms);
    }
    // The run itself would take as long again to finish its file.
    bounce->Kill();
    for (const auto end = Clock::now() + 5s; Clock::now() < end && x.Title(w) != "";) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(title.rfind(said, 0), 0u) << title;
    const std::string size = title.substr(said.size(), title.find(' ', said.size()) - said.size());
    EXPECT_EQ(title, said + size + " keeps pace)");
    const std::string err = dir.Read("err.txt");
    EXPECT_EQ(err.rfind("bounce: " + c.said + ": the encoders keep up with ", 0), 0u) << err;
    EXPECT_NE(err.find(" " + size + " "), std::string::npos) << "the same size: " << err;
  }
}

TEST(WindowWithoutDisplay, SaysSoInOneLineAndSuggestsHeadless) {
  struct Case {
    const char* what;
    const char* display;
    const char* wayland;
  };
  // No server listens on display 28417 nor at that Wayland socket. With XDG_RUNTIME_DIR unset
  // libwayland would add its own complaint, twice, had bounce let SDL try Wayland after X11.
  for (const Case c : {Case{"none named", "", ""}, Case{"no X server there", ":28417", ""},
                       Case{"no compositor there", "", "wayland-28417"}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Child bounce({BOUNCE_EXE, "--dir", BOUNCE_DATA_DIR},
                 {{"DISPLAY", c.display},
                  {"WAYLAND_DISPLAY", c.wayland},
                  {"SDL_VIDEODRIVER", ""},
                  {"XDG_RUNTIME_DIR", ""},
                  {"LSAN_OPTIONS", "suppressions=" BOUNCE_SOURCE_DIR
                                   "/tests/window/lsan.supp:print_suppressions=0"}},
                 dir.Path("out.txt"), dir.Path("err.txt"));
    EXPECT_EQ(bounce.Wait(20s), 2);
    const std::string err = dir.Read("err.txt");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("bounce: no display to open a window on (", 0), 0u) << err;
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
  }
}

TEST_F(WindowTest, TheWindowOpensInsideTheWorkAreaAndAsksForAtLeast320x240) {
  // A panel takes the top 40 and the bottom 400 rows of the 1920 x 1440 screen.
  x.SetWorkArea({0, 40, 1920, 1000});
  auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--mute", "--scale", "10"});
  const unsigned long w = Window();
  ASSERT_NE(w, 0u);
  const Geometry at = x.Where(w);
  EXPECT_EQ(at, (Geometry{0, 40, 1920, 1000}));
  EXPECT_EQ(x.MinimumSize(w), std::make_pair(320, 240));
  x.Close(w);
  EXPECT_EQ(bounce->Wait(10s), 0);
}

TEST_F(WindowTest, AStopSignalEndsTheRunWithItsOutputsComplete) {
  struct Case {
    int signal;
    int status;
  };
  for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
    auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--mute", "--wav", dir.Path("sound.wav"),
                         "--trace", dir.Path("trace.jsonl")});
    ASSERT_NE(Window(), 0u);
    SleepUntil(2500ms);
    bounce->Signal(c.signal);
    EXPECT_EQ(bounce->Wait(10s), c.status) << c.signal;
    EXPECT_EQ(dir.Read("err.txt"), "");
    ExpectCompleteOutputs(dir);
  }
}

TEST_F(WindowTest, AStopSignalEndsTheWaitOfTheMessageScreen) {
  TempDir empty;
  auto bounce = Start({"--dir", empty.Dir(), "--mute"});
  ASSERT_NE(Window(), 0u);
  ASSERT_TRUE(window_rig::WaitFor([&] { return !dir.Read("out.txt").empty(); }, 15s));
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(bounce->Running()) << "the message waits for the player";
  bounce->Signal(SIGTERM);
  EXPECT_EQ(bounce->Wait(5s), 143);
}

TEST_F(WindowTest, TheDisplayGoingAwayEndsTheRunWithItsOutputsCompleteAndStatus69) {
  struct Case {
    const char* how;
    const char* path;
    const char* line;
  };
  for (const Case c : {
           Case{"destroy", "surface", "bounce: the display went away (the window was destroyed)\n"},
           Case{"destroy", "renderer",
                "bounce: the display went away (the window was destroyed)\n"},
           Case{"kill client", "surface",
                "bounce: the display went away (the connection to the X server was lost)\n"},
           Case{"end server", "surface",
                "bounce: the display went away (the connection to the X server was lost)\n"},
       }) {
    SCOPED_TRACE(std::string(c.how) + " on the " + c.path + " path");
    XServer server;
    ASSERT_TRUE(server.Ok()) << server.Error();
    auto env = window_rig::WindowEnv(server, dir.Path("audio.raw"));
    env["BOUNCE_DISPLAY"] = c.path;
    if (std::string(c.path) == "renderer") window_rig::UseRenderer(env);
    Child bounce({BOUNCE_EXE, "--dir", BOUNCE_DATA_DIR, "--mute", "--wav", dir.Path("sound.wav"),
                  "--trace", dir.Path("trace.jsonl")},
                 env, dir.Path("out.txt"), dir.Path("err.txt"));
    const unsigned long w = server.FindWindow("bounce", 20s);
    ASSERT_NE(w, 0u);
    std::this_thread::sleep_for(2500ms);
    const std::string how = c.how;
    if (how == "destroy") server.Destroy(w);
    if (how == "kill client") server.KillClient(w);
    if (how == "end server") server.End();
    EXPECT_EQ(bounce.Wait(10s), 69);
    EXPECT_EQ(dir.Read("err.txt"), c.line);
    ExpectCompleteOutputs(dir);
  }
}

TEST_F(WindowTest, TheWindowIsNeverLargerThanTheScreen) {
  // The screen is 1920 x 1440; 16 times 320 x 240 is 5120 x 3840.
  auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--mute", "--scale", "16"});
  const unsigned long w = Window();
  ASSERT_NE(w, 0u);
  auto [width, height] = x.Size(w);
  EXPECT_LE(width, 1920);
  EXPECT_LE(height, 1440);
  // Past 23170 x 23170 the framebuffer would need more than 2^31 bytes.
  x.Resize(w, 23171, 23171);
  EXPECT_TRUE(window_rig::WaitFor([&] { return x.Size(w) == std::make_pair(1920, 1440); }, 5s))
      << x.Size(w).first << " x " << x.Size(w).second;
  SleepUntil(3000ms);
  EXPECT_TRUE(bounce->Running());
  x.Close(w);
  EXPECT_EQ(bounce->Wait(10s), 0);
  EXPECT_EQ(dir.Read("err.txt"), "");
}

}  // namespace

namespace {

// Resize storms as another client can raise them: the extremes (30000 x 30000 is past 2^31
// bytes), then sizes from a fixed seed.
std::vector<std::pair<int, int>> StormSizes(unsigned seed) {
  std::vector<std::pair<int, int>> sizes = {{10000, 1}, {1, 10000}, {1, 1}, {30000, 30000}};
  unsigned state = seed;
  while (sizes.size() < 200) {
    state = state * 1103515245u + 12345u;
    const int pick = static_cast<int>((state >> 16) % 5);
    const int w = 1 + static_cast<int>((state >> 4) % 4000);
    const int h = 1 + static_cast<int>((state >> 18) % 4000);
    if (pick == 0) sizes.push_back({10000, 1});
    if (pick == 1) sizes.push_back({1, 10000});
    if (pick == 2) sizes.push_back({1, 1});
    if (pick == 3) sizes.push_back({w, h});
    if (pick == 4) sizes.push_back({30000, 30000});
  }
  return sizes;
}

// Storms of 200 resizes by another client, each a millisecond after the last: the renderer path
// once aborted in libxcb under XPutImage during such storms.
TEST_F(WindowTest, ResizeStormsNeverCrashEitherPath) {
  struct Case {
    const char* path;
    int storms;
  };
  for (const Case c : {Case{"renderer", 12}, Case{"surface", 3}}) {
    SCOPED_TRACE(c.path);
    std::map<std::string, std::string> env = {{"BOUNCE_DISPLAY", c.path}};
    if (std::string(c.path) == "renderer") window_rig::UseRenderer(env);
    auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--mute", "--scale", "2"}, env);
    const unsigned long w = Window();
    ASSERT_NE(w, 0u);
    std::this_thread::sleep_for(1500ms);
    for (int storm = 0; storm < c.storms && bounce->Running(); ++storm) {
      for (const auto& [width, height] : StormSizes(static_cast<unsigned>(storm))) {
        x.Resize(w, width, height);
        std::this_thread::sleep_for(1ms);
      }
    }
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(bounce->Running())
        << "ended with " << bounce->Wait(0ms).value_or(-1) << ": " << dir.Read("err.txt");
    x.Close(w);
    EXPECT_EQ(bounce->Wait(10s), 0);
    EXPECT_EQ(dir.Read("err.txt"), "");
  }
}

}  // namespace

namespace {

long long SystemMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// The stats file's presents: the wall's microsecond and the virtual moment of the frame shown.
std::vector<std::pair<long long, long long>> Presents(const std::string& stats) {
  std::vector<std::pair<long long, long long>> presents;
  std::istringstream in(stats);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    long long wall = 0, at = 0;
    if (words >> kind >> wall >> at && kind == "present") presents.push_back({wall, at});
  }
  return presents;
}

TEST_F(WindowTest, APauseHoldsVirtualTimeAndTheGameSeesNothingOfItOrOfTheHelp) {
  auto bounce = Start(
      {"--dir", BOUNCE_DATA_DIR, "--scale", "2", "--mute", "--record-keys", dir.Path("keys.txt"),
       "--record-replay", dir.Path("run.replay"), "--shots-dir", dir.Dir()},
      {{"BOUNCE_WINDOW_STATS", dir.Path("stats.txt")}});
  const unsigned long w = Window();
  ASSERT_NE(w, 0u);
  SleepUntil(2500ms);
  const long long pausedAt = SystemMicros();
  ASSERT_EQ(x.Xdotool({"key", "p"}), 0);
  ASSERT_EQ(x.Xdotool({"key", kF12}), 0);
  std::this_thread::sleep_for(400ms);
  const Image first = x.Grab(w);
  std::this_thread::sleep_for(700ms);
  // A notice while paused: the window draws it over the frame the pause stopped at.
  ASSERT_EQ(x.Xdotool({"key", "minus"}), 0);
  std::this_thread::sleep_for(800ms);
  const Image later = x.Grab(w);
  const long long resumedAt = SystemMicros();
  ASSERT_EQ(x.Xdotool({"key", "p"}), 0);
  std::this_thread::sleep_for(500ms);
  // The help pauses too, and Esc closes it without reaching the game.
  ASSERT_EQ(x.Xdotool({"key", "F1"}), 0);
  std::this_thread::sleep_for(500ms);
  ASSERT_EQ(x.Xdotool({"keydown", kEscape}), 0);
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(x.Xdotool({"keyup", kEscape}), 0);
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(x.Xdotool({"keydown", kLeftShift}), 0);
  std::this_thread::sleep_for(1000ms);
  ASSERT_EQ(x.Xdotool({"keyup", kLeftShift}), 0);
  window_rig::WaitFor([&] { return RecordedCodes(dir.Read("keys.txt")).size() >= 2; }, 5s);
  EXPECT_TRUE(bounce->Running()) << "Esc went to the help, not to the game";
  x.Close(w);
  ASSERT_EQ(bounce->Wait(10s), 0);

  // The bottom quarter, where the paddle runs and nothing of the window's lies.
  ASSERT_EQ(first.rgb.size(), later.rgb.size());
  const std::size_t bottom = first.rgb.size() * 3 / 4;
  EXPECT_TRUE(std::equal(first.rgb.begin() + static_cast<long>(bottom), first.rgb.end(),
                         later.rgb.begin() + static_cast<long>(bottom)))
      << "the picture stood still";
  EXPECT_EQ(RecordedCodes(dir.Read("keys.txt")), (std::vector<int>{0x2A, 0xAA}))
      << "P, F1 and the Esc that closed the help never reached port 60h";
  // The run's replay plays it back exactly, checkpoint by checkpoint, with no pause in it.
  const auto verify = test_support::RunCommand({BOUNCE_EXE, "--headless", "--dir", BOUNCE_DATA_DIR,
                                                "--replay", dir.Path("run.replay"), "--verify"});
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;

  // The virtual clock lost exactly the pause against the wall: the frames shown after it are that
  // much later on the wall for their moments than those before it.
  const auto presents = Presents(dir.Read("stats.txt"));
  long long lead = LLONG_MAX, leadAfter = LLONG_MAX, lastBefore = 0, held = -1;
  for (const auto& [wall, at] : presents) {
    if (wall < pausedAt) {
      lead = std::min(lead, wall - at);
      lastBefore = std::max(lastBefore, at);
    } else if (wall > resumedAt + 100000 && wall < resumedAt + 600000) {
      leadAfter = std::min(leadAfter, wall - at);
    } else if (wall > pausedAt + 300000 && wall < resumedAt) {
      // Shown again for what lies over it, the frame is the one the pause stopped at.
      if (held < 0) held = at;
      EXPECT_EQ(at, held) << "a new frame while paused";
    }
  }
  ASSERT_NE(lead, LLONG_MAX);
  ASSERT_NE(leadAfter, LLONG_MAX);
  EXPECT_GE(held, 0) << "the notice was drawn while paused";
  EXPECT_NEAR(static_cast<double>(leadAfter - lead), static_cast<double>(resumedAt - pausedAt),
              60000.0);

  // F12 while paused saved the frame of the game, not the words over it.
  const Image png = window_rig::ReadPngImage(dir.Path("bounce-0001.png"));
  ASSERT_EQ(png.width, 1280);
  const std::uint64_t last = static_cast<std::uint64_t>(lastBefore) / kFrameMicros + 2;
  const auto frames = window_rig::HeadlessFrames(dir, last - 10, last, {});
  EXPECT_TRUE(MatchingFrame(frames, last - 10, Sample(png, {0, 0, 1280, 960})).has_value());
  EXPECT_NE(dir.Read("out.txt").find("screenshot saved as " + dir.Path("bounce-0001.png")),
            std::string::npos);
}

TEST_F(WindowTest, LosingTheFocusPausesUnlessTheSettingsSayToPlayOn) {
  for (const bool playOn : {false, true}) {
    SCOPED_TRACE(playOn ? "--play-unfocused" : "by default");
    std::vector<std::string> args = {"--dir", BOUNCE_DATA_DIR, "--scale", "1", "--mute"};
    if (playOn) args.push_back("--play-unfocused");
    std::filesystem::remove(dir.Path("stats.txt"));
    auto bounce = Start(args, {{"BOUNCE_WINDOW_STATS", dir.Path("stats.txt")}});
    const unsigned long w = Window();
    ASSERT_NE(w, 0u);
    SleepUntil(2000ms);
    // Another window takes the keyboard: the root, as a desktop would when clicked.
    const long long lostAt = SystemMicros();
    x.Focus(x.Root());
    std::this_thread::sleep_for(1500ms);
    x.Close(w);
    ASSERT_EQ(bounce->Wait(10s), 0);
    std::set<long long> shown;
    for (const auto& [wall, at] : Presents(dir.Read("stats.txt"))) {
      if (wall > lostAt + 300000) shown.insert(at);
    }
    if (playOn) {
      EXPECT_GT(shown.size(), 30u) << "the game played on";
    } else {
      EXPECT_LE(shown.size(), 1u) << "a new frame after the focus went";
    }
  }
}

TEST_F(WindowTest, AtHalfSpeedEachToneSoundsTwiceAsLongAtItsPitch) {
  auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--scale", "1", "--speed", "50", "--stop-at",
                       "4500", "--trace", dir.Path("trace.jsonl")},
                      {{"BOUNCE_WINDOW_STATS", dir.Path("stats.txt")}});
  ASSERT_NE(Window(), 0u);
  ASSERT_EQ(bounce->Wait(60s), 124);
  EXPECT_GE(Clock::now() - launched, 9s) << "4.5 s of virtual time at half speed";

  struct Change {
    double t, hz;
  };
  std::vector<Change> changes;
  std::istringstream trace(dir.Read("trace.jsonl"));
  for (std::string line; std::getline(trace, line);) {
    if (line.find("\"speaker\"") == std::string::npos) continue;
    changes.push_back({static_cast<double>(std::stoull(line.substr(line.find("\"t\":") + 4))) / 1e6,
                       std::stod(line.substr(line.find("\"hz\":") + 5))});
  }
  ASSERT_GE(changes.size(), 4u);
  // The mapping onto the device's clock moves in the device's own seconds.
  struct Move {
    double t, by;
  };
  std::vector<Move> moves;
  std::istringstream stats(dir.Read("stats.txt"));
  for (std::string line; std::getline(stats, line);) {
    std::istringstream in(line);
    std::string kind;
    double t = 0, by = 0;
    if (in >> kind >> t >> by && kind == "sound_moved") moves.push_back({t / 1e6, by / 1e6});
  }
  auto movedBetween = [&](double after, double upTo) {
    double by = 0;
    for (const Move& m : moves) by += m.t > after && m.t <= upTo ? m.by : 0.0;
    return by;
  };
  const auto tones = FindTones(ReadSamples(dir.Path("audio.raw")), 0.06f);
  ASSERT_EQ(tones.size() * 2, changes.size() - changes.size() % 2);
  for (std::size_t k = 0; k < tones.size(); ++k) {
    const Change on = changes[2 * k], off = changes[2 * k + 1];
    const double length = off.t - on.t;
    EXPECT_NEAR(tones[k].hz, on.hz, on.hz * 0.02) << "tone " << k << " keeps its pitch";
    EXPECT_NEAR(tones[k].sounding, 2 * length + movedBetween(on.t, off.t - 0.5e-6) + 0.0005, 0.002)
        << "tone " << k << " of " << length << " s of virtual time";
    const double gap = on.t - changes[0].t;
    EXPECT_NEAR(tones[k].start - tones[0].start, 2 * gap + movedBetween(changes[0].t, on.t),
                0.05 * gap + 0.002)
        << "tone " << k;
  }
}

TEST_F(WindowTest, SettingsChangedWithTheKeysSurviveARestart) {
  {
    auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--scale", "2", "--mute"});
    const unsigned long w = Window();
    ASSERT_NE(w, 0u);
    SleepUntil(1500ms);
    for (const char* key : {"equal", "equal", "bracketleft", kF11.c_str()}) {
      ASSERT_EQ(x.Xdotool({"key", key}), 0);
    }
    EXPECT_EQ(x.WaitForGeometry(w, {0, 0, 1920, 1440}, 5s), (Geometry{0, 0, 1920, 1440}));
    x.Close(w);
    ASSERT_EQ(bounce->Wait(10s), 0);
  }
  const std::string settings = dir.Read("home/.config/bounce/settings.conf");
  EXPECT_NE(settings.find("volume = 60"), std::string::npos) << settings;
  EXPECT_NE(settings.find("mute = no"), std::string::npos) << "a volume key is asking to hear";
  EXPECT_NE(settings.find("speed = 75"), std::string::npos) << settings;
  EXPECT_NE(settings.find("fullscreen = yes"), std::string::npos) << settings;

  // The next start: fullscreen at once, three quarters of the speed, and louder.
  std::filesystem::remove(dir.Path("audio.raw"));
  auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--scale", "2", "--stop-at", "3000"});
  const unsigned long w = x.FindWindow("bounce", 20s);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(x.WaitForGeometry(w, {0, 0, 1920, 1440}, 5s), (Geometry{0, 0, 1920, 1440}));
  ASSERT_EQ(bounce->Wait(30s), 124);
  EXPECT_GE(Clock::now() - launched, 4s) << "3 s of virtual time at 75%";
  float loudest = 0;
  for (float v : ReadSamples(dir.Path("audio.raw"))) loudest = std::max(loudest, std::fabs(v));
  // Volume 60: a square wave of 0.5 x 0.6^2 = 0.18, where the default's is 0.08.
  EXPECT_NEAR(loudest, 0.18f, 0.015f);
  EXPECT_EQ(dir.Read("err.txt"), "");
}

TEST_F(WindowTest, TheCommandLineTurnsOffWhatTheSettingsFileTurnsOnForItsRunOnly) {
  std::filesystem::create_directories(dir.Dir() / "home" / ".config" / "bounce");
  const std::string kept = "fullscreen = yes\nmute = yes\n";
  dir.Write("home/.config/bounce/settings.conf", kept);
  auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--scale", "1", "--stop-at", "3000",
                       "--no-fullscreen", "--no-mute"});
  const unsigned long w = x.FindWindow("bounce", 20s);
  ASSERT_NE(w, 0u);
  const Geometry where = x.Where(w);
  ASSERT_EQ(bounce->Wait(30s), 124);
  EXPECT_EQ(where.width, 320) << "a window, not the screen";
  EXPECT_EQ(where.height, 240);
  float loudest = 0;
  for (float v : ReadSamples(dir.Path("audio.raw"))) loudest = std::max(loudest, std::fabs(v));
  // The default volume 40: a square wave of 0.5 x 0.4^2.
  EXPECT_NEAR(loudest, 0.08f, 0.01f) << "heard, though the file mutes";
  EXPECT_EQ(dir.Read("home/.config/bounce/settings.conf"), kept) << "the file is as it was";
  EXPECT_EQ(dir.Read("err.txt"), "");
}

TEST_F(KeysTest, ABrokenSettingsFileGivesOneLineAndItsGoodLinesStillCountAKeyRemappedIncluded) {
  std::filesystem::create_directories(dir.Dir() / "home" / ".config" / "bounce");
  dir.Write("home/.config/bounce/settings.conf",
            "volume = loud\nleft = KeyJ\nfullscreen = maybe\n");
  const HeldInTurn held = HoldInTurn({}, "j", "Right", 4);
  EXPECT_EQ(Band(held.afterFirst), leftEnd) << "J, bound to left in the file, took the paddle left";
  EXPECT_EQ(Band(held.afterSecond), rightEnd);
  EXPECT_EQ(held.codes, (std::vector<int>{0x2A, 0xAA, 0x36, 0xB6})) << "the game saw Shift's codes";
  EXPECT_EQ(dir.Read("err.txt"),
            "bounce: " + dir.Path("home/.config/bounce/settings.conf") +
                ": line 1: volume wants a number from 0 to 100, got 'loud', and 1 more line; their "
                "defaults count instead\n");
}

TEST_F(WindowTest, ScreenshotsGoToTheBounceFolderOfThePicturesFolderAndNeverOverwrite) {
  std::filesystem::create_directories(dir.Dir() / "home" / ".config");
  dir.Write("home/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  std::filesystem::create_directories(dir.Dir() / "home" / "Bilder" / "bounce");
  dir.Write("home/Bilder/bounce/bounce-0001.png", "kept");
  auto bounce = Start({"--dir", BOUNCE_DATA_DIR, "--scale", "1", "--mute"});
  const unsigned long w = Window();
  ASSERT_NE(w, 0u);
  SleepUntil(2000ms);
  ASSERT_EQ(x.Xdotool({"key", kF12}), 0);
  ASSERT_TRUE(window_rig::WaitFor(
      [&] { return dir.Read("out.txt").find("screenshot saved as") != std::string::npos; }, 5s));
  x.Close(w);
  ASSERT_EQ(bounce->Wait(10s), 0);
  EXPECT_EQ(dir.Read("home/Bilder/bounce/bounce-0001.png"), "kept");
  const std::string saved = dir.Path("home/Bilder/bounce/bounce-0002.png");
  EXPECT_NE(dir.Read("out.txt").find("screenshot saved as " + saved), std::string::npos)
      << dir.Read("out.txt");
  // From a window of 320 x 240: still 1280 x 960.
  const Image png = window_rig::ReadPngImage(saved);
  EXPECT_EQ(png.width, 1280);
  EXPECT_EQ(png.height, 960);
}

}  // namespace
