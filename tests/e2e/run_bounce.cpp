#include "e2e/run_bounce.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "host/image_files.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& word) {
  std::string q = "'";
  for (char c : word) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

}  // namespace

Run RunBounce(const Scratch& scratch, const std::vector<std::string>& args) {
  std::string cmd = Quote(BOUNCE_EXE);
  for (const auto& a : args) cmd += " " + Quote(a);
  const std::string out = scratch.Path("stdout.txt");
  const std::string err = scratch.Path("stderr.txt");
  cmd += " >" + Quote(out) + " 2>" + Quote(err) + " </dev/null";
  const int raw = std::system(cmd.c_str());
  Run run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + raw;
  run.out = scratch.Read("stdout.txt");
  run.err = scratch.Read("stderr.txt");
  return run;
}

std::vector<TraceEvent> ReadTrace(const std::string& path) {
  std::ifstream in(path);
  std::vector<TraceEvent> events;
  std::string line;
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

Shot ReadShot(const std::string& path, const tools::RgbPalette& palette) {
  Shot shot;
  std::vector<std::uint8_t> rgb;
  std::string error;
  if (!host::ReadPng(path, shot.width, shot.height, rgb, error)) throw std::runtime_error(error);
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

bool Shot::AllBlack() const {
  return std::all_of(rgb.begin(), rgb.end(), [](std::uint8_t v) { return v == 0; });
}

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
  scratch.Write("6pozadie.pcx", tools::EncodePcx(TestBackground(), other));
}

}  // namespace e2e
