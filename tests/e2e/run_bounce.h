#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tools/pcx_writer.h"

namespace e2e {

// One run of the real executable.
struct Run {
  int status = -1;
  std::string out;
  std::string err;
};

struct TraceEvent {
  std::uint64_t t = 0;
  std::string event;
  double hz = 0;
  int mode = -1;
  int code = -1;
};

// A temporary directory that holds the pictures and the outputs of a run.
using Scratch = test_support::TempDir;

// Runs bounce with the arguments (each passed as one word) and collects its output.
Run RunBounce(const Scratch& scratch, const std::vector<std::string>& args);

std::vector<TraceEvent> ReadTrace(const std::string& path);

// A screenshot as colour indices, found back through the palette it was drawn with.
struct Shot {
  int width = 0, height = 0;
  std::vector<int> index;  // -1 where no palette entry matches
  std::vector<std::uint8_t> rgb;
  bool AllBlack() const;
  int At(int x, int y) const { return index[x + width * y]; }
};
Shot ReadShot(const std::string& path, const tools::RgbPalette& palette);

// Small pictures made for the tests: a sprite sheet whose ball is a disc of colours 200-202
// with colour 0 around it and whose paddle is colours 240/241, and a background of colours
// 1-50 in 8 x 8 tiles. Every palette entry is a distinct colour.
tools::RgbPalette TestPalette();
tools::IndexedPicture TestSpriteSheet();
tools::IndexedPicture TestBackground();
void WriteTestPictures(const Scratch& scratch);

}  // namespace e2e
