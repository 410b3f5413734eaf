/*
 * Runs the game as a child process and gives tests its status, output and peak memory, with output
 * files kept in a scratch folder. Child starts the process and its Wait collects the result;
 * RunBounce does both in one call. The other functions read back traces and screenshots, and make
 * the pictures that the game plays over. The test palette links the last two: its colours stay
 * distinct on screen, so ReadShot can turn them back into palette indexes.
 */
#include "e2e/run_bounce.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "host/session/image_files.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

// stderr goes to one fixed file in the scratch folder, and so does stdout unless the caller names
// a path. Children running at once in the same scratch folder would share these files.
test_support::Launch BounceLaunch(const Scratch& scratch, const std::vector<std::string>& args,
                                  const Spawn& spawn) {
  test_support::Launch launch{
      .argv = {BOUNCE_EXE},
      .stdoutPath = spawn.stdoutPath.empty() ? scratch.Path("stdout.txt") : spawn.stdoutPath,
      .stderrPath = scratch.Path("stderr.txt"),
      .ignoredSignals = spawn.ignoredSignals,
      .fileSizeLimit = spawn.fileSizeLimit};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  return launch;
}

}  // namespace

// `ownStdout_` remembers whether stdout goes to the scratch file, the only case in which Wait
// reads it back.
Child::Child(const Scratch& scratch, const std::vector<std::string>& args, const Spawn& spawn)
    : scratch_(scratch),
      ownStdout_(spawn.stdoutPath.empty()),
      process_(BounceLaunch(scratch, args, spawn)) {}

Run Child::Wait(std::chrono::milliseconds limit) {
  Run run;
  const std::optional<int> status = process_.Wait(limit);
  // No status means that the limit passed. The child is then killed before its files are read, and
  // the run still carries whatever it had printed.
  run.status = status ? *status : kDidNotEnd;
  if (!status) process_.Kill();
  run.peakRssKb = process_.PeakRssKb();
  if (ownStdout_) run.out = scratch_.Read("stdout.txt");
  run.err = scratch_.Read("stderr.txt");
  return run;
}

// The condition is tested before the clock, so it is tried at least once even with a limit of
// zero.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

Run RunBounce(const Scratch& scratch, const std::vector<std::string>& args, const Spawn& spawn) {
  return Child(scratch, args, spawn).Wait(std::chrono::minutes(2));
}

std::vector<TraceEvent> ReadTrace(const std::string& path) {
  std::ifstream in(path);
  std::vector<TraceEvent> events;
  std::string line;
  // A plain text search, not a JSON parser: a value ends at the first comma or brace, so strings
  // holding those would be cut. In {"t":5,"event":"key"}, "event" gives key without its quotes. A
  // missing field gives an empty string, on which the number conversions below throw.
  auto field = [&](const std::string& name) -> std::string {
    const std::string key = "\"" + name + "\":";
    const auto at = line.find(key);
    if (at == std::string::npos) return "";
    auto start = at + key.size();
    auto end = line.find_first_of(",}", start);
    std::string v = line.substr(start, end - start);
    if (!v.empty() && v.front() == '"') v = v.substr(1, v.size() - 2);
    return v;
  };
  while (std::getline(in, line)) {
    TraceEvent e;
    e.t = std::stoull(field("t"));
    e.event = field("event");
    if (e.event == "speaker") e.hz = std::stod(field("hz"));
    if (e.event == "mode") e.mode = std::stoi(field("mode"));
    if (e.event == "key" || e.event == "exit") e.code = std::stoi(field("code"));
    events.push_back(e);
  }
  return events;
}

// Throws if the PNG cannot be read. A pixel whose colour is not in the palette keeps index -1, and
// of equal colours the lowest index wins.
Shot ReadShot(const std::string& path, const tools::RgbPalette& palette) {
  Shot shot;
  std::vector<std::uint8_t> rgb;
  std::string error;
  if (!host::ReadPng(path, shot.width, shot.height, rgb, error)) throw std::runtime_error(error);
  // Repeats the trip through 6-bit colour: 200 becomes 50, then 200 | 3 = 203, and 255 stays 255.
  auto expand = [](int v8) {
    const int v = v8 / 4;
    return (v << 2) | (v >> 4);
  };
  shot.index.assign(static_cast<std::size_t>(shot.width) * shot.height, -1);
  for (std::size_t p = 0; p < shot.index.size(); ++p) {
    for (int i = 0; i < 256; ++i) {
      if (rgb[3 * p] == expand(palette[3 * i]) && rgb[3 * p + 1] == expand(palette[3 * i + 1]) &&
          rgb[3 * p + 2] == expand(palette[3 * i + 2])) {
        shot.index[p] = i;
        break;
      }
    }
  }
  shot.rgb = std::move(rgb);
  return shot;
}

// A shot without pixels counts as black too.
bool Shot::AllBlack() const {
  return std::all_of(rgb.begin(), rgb.end(), [](std::uint8_t v) { return v == 0; });
}

// Red holds the low six bits of the index and green the top two, so index 200 is (32, 192, 223).
// Blue runs against red, so no entry is black.
tools::RgbPalette TestPalette() {
  // Distinct after the loader drops the two low bits: 64 levels per component.
  tools::RgbPalette p{};
  for (int i = 0; i < 256; ++i) {
    p[3 * i] = static_cast<std::uint8_t>((i & 0x3F) << 2);
    p[3 * i + 1] = static_cast<std::uint8_t>(((i >> 6) & 3) << 6);
    p[3 * i + 2] = static_cast<std::uint8_t>(255 - ((i & 0x3F) << 2));
  }
  return p;
}

// A disc of radius 7 around (7, 7) in colours 200 to 202, and a bar 43 wide and 7 high in 240 and
// 241.
tools::IndexedPicture TestSpriteSheet() {
  tools::IndexedPicture pic{320, 200, std::vector<std::uint8_t>(320 * 200, 0)};
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 15; ++x) {
      const int d = (x - 7) * (x - 7) + (y - 7) * (y - 7);
      if (d <= 49) pic.pixels[x + 320 * y] = static_cast<std::uint8_t>(200 + d % 3);
    }
  }
  for (int y = 0; y < 7; ++y) {
    for (int x = 32; x < 75; ++x) pic.pixels[x + 320 * y] = y == 0 || y == 6 ? 240 : 241;
  }
  // Something below the sprites that the background hides.
  for (int x = 0; x < 320; ++x) pic.pixels[x + 320 * 100] = 99;
  return pic;
}

// Blocks of 8 by 8 pixels in colours 1 to 50, which neither the sprites nor index 0 use.
tools::IndexedPicture TestBackground() {
  tools::IndexedPicture pic{320, 200, std::vector<std::uint8_t>(320 * 200)};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      pic.pixels[x + 320 * y] = static_cast<std::uint8_t>(1 + (x / 8 + y / 8) % 50);
    }
  }
  return pic;
}

void WriteTestPictures(const Scratch& scratch) {
  scratch.Write("6picts.pcx", tools::EncodePcx(TestSpriteSheet(), TestPalette()));
  tools::RgbPalette other{};  // the background's own colours are never used
  other.fill(77);
  // Were this flat grey palette used, ReadShot would find none of its pixels in TestPalette.
  scratch.Write("6pozadie.pcx", tools::EncodePcx(TestBackground(), other));
}

}  // namespace e2e
