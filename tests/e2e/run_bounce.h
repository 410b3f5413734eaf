#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void WriteFile(const std::string& name, const std::string& bytes) const;
  void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  std::string ReadFile(const std::string& name) const;

 private:
  std::filesystem::path dir_;
};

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
