#pragma once

// Test fixtures for the PCX loader: a small PCX writer, a virtual PC that records how a call
// ended, and temporary directories on disk.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/vga_types.h"
#include "support/temp_dir.h"

namespace pcx_test {

using Bytes = std::vector<std::uint8_t>;

struct HeaderFields {
  std::uint8_t manufacturer = 10;
  std::uint8_t version = 5;
  std::uint8_t bitsPerPixel = 8;
  std::uint8_t nPlanes = 1;
  std::uint16_t yMax = 0;
  std::uint16_t bytesPerLine = 0;
};

// The 128 header bytes, laid out by offset.
Bytes Header(const HeaderFields& fields);

// Packets for one row the way common writers make them: a run never crosses the end of the
// row, and a colour from C0h up always goes as a run, even a run of one.
Bytes EncodeRow(const std::uint8_t* pixels, std::size_t count);

// The trailer: the marker byte, then 768 bytes of red, green, blue.
Bytes Trailer(const std::array<std::uint8_t, 768>& rgb, std::uint8_t marker = 12);
Bytes Trailer();  // a black palette

Bytes Concat(std::initializer_list<Bytes> parts);

// A picture as it is meant to look, one colour index per pixel, row by row.
struct Picture {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  Bytes pixels;
  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A picture whose colours vary in both directions, with long runs and colours from C0h up.
Picture TestPicture(std::uint16_t width, std::uint16_t height);

// A complete file that follows the format: header, rows of `width` bytes, trailer.
Bytes PcxFile(const Picture& picture, const Bytes& trailer = Trailer());

// The display window as a picture drawn at (x, y) must leave it: every pixel of the first
// `drawWidth` columns and `drawHeight` rows at offset (x + column) + 320 * (y + row), modulo
// 64 KiB; every other byte still `background`.
std::vector<std::uint8_t> WindowAfterDraw(const Picture& picture, int drawWidth, int drawHeight,
                                          std::int16_t x, std::int16_t y, std::uint8_t background);

// How a call into the loader ended.
struct Outcome {
  bool ended = false;  // the program ended inside the call
  std::uint8_t exitCode = 0;
  std::string console;
};

// A virtual PC over a file system, its display window filled with `kBackground` and its
// colour registers set to a recognisable table, so that any byte the loader writes shows.
class Rig : public platform::MachineListener {
 public:
  static constexpr std::uint8_t kBackground = 0xEE;
  static constexpr std::uint8_t kPaletteFill = 0x7F;  // above 63: no loaded palette holds it

  explicit Rig(platform::FileSystem& files);

  Outcome Run(const std::function<void()>& call);

  // Runs the call in a child process and copies back what it left in the display window, the
  // palette and the colour registers. `unprivileged` runs it as an unprivileged user, so that
  // file modes hold even when the tests run as root; the time limit turns a hang into a
  // failure.
  enum class ChildEnd { kFinished, kNoUserChange, kTimedOut, kCrashed };
  friend void PrintTo(ChildEnd end, std::ostream* out) {
    constexpr const char* kNames[] = {"finished", "could not change user", "timed out", "crashed"};
    *out << kNames[static_cast<int>(end)];
  }
  struct ChildOutcome {
    ChildEnd end = ChildEnd::kCrashed;
    Outcome outcome;
  };
  ChildOutcome RunInChild(const std::function<void()>& call, bool unprivileged,
                          unsigned timeLimitSeconds = 60);

  std::uint8_t* Window() { return machine_.DisplayWindow(); }
  std::vector<std::uint8_t> WindowBytes() const;
  const platform::VgaDac::Table& Registers() const { return machine_.Dac().Registers(); }
  platform::Machine& Machine() { return machine_; }

  static platform::VgaDac::Table StartRegisters();

  platform::Palette palette;

  void OnConsole(platform::Micros, std::string_view text) override { console_.append(text); }

 private:
  platform::Machine machine_;
  platform::MachineScope scope_;
  std::string console_;
};

using TempDir = test_support::TempDir;

// The two calls that open a picture file, each run on the rig.
enum class Operation { kLoadPalette, kDraw };
std::function<void()> Call(Operation op, const std::string& name, Rig& rig);
std::string OperationName(Operation op);
void PrintTo(Operation op, std::ostream* out);

constexpr std::uint8_t kFatalExit = 1;

// A FatalError line as the console shows it: the message, then an empty line.
std::string Message(const std::string& line);

// The run-time error report: "Runtime error ", the code in three digits, " at ", a code
// address of two groups of four upper-case hex digits, ".", a line end.
::testing::AssertionResult IsRunTimeError(const std::string& console, int code);

// A refusal ends with its message and exit code 1, or with the run-time error that it names
// (`runTimeError` not 0).
void ExpectReport(const Outcome& outcome, const std::string& message, int runTimeError);

// Not a pixel, palette byte or colour register written.
void ExpectNothingWritten(Rig& rig);

// The read-only check, written once and run on each file system: a file that may only be
// read, stored as `kReadOnlyName`, loads as any other.
inline constexpr const char* kReadOnlyName = "ro.pcx";
Bytes ReadOnlyCheckFile();
void ExpectReadOnlyCheckLoaded(const Rig& rig, Operation op, const Outcome& outcome);

}  // namespace pcx_test
