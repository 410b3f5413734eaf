#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"
#include "tools/pcx_writer.h"

namespace e2e {

// A temporary directory that holds the pictures and the outputs of a run.
using Scratch = test_support::TempDir;

// One run of the real executable.
struct Run {
  // The exit status; kKilledBySignal + N when signal N killed it, kDidNotEnd when it had to be
  // killed.
  int status = -1;
  std::string out;
  std::string err;
  long peakRssKb = 0;
};
using test_support::kKilledBySignal;
inline constexpr int kDidNotEnd = -2;

// How a run is started. Every signal is at its default and none is blocked, whatever the test
// runner inherited, except those named here.
struct Spawn {
  // Ignored from the start, as in a shell's background job.
  std::vector<int> ignoredSignals;
  // The largest file it may write (RLIMIT_FSIZE), 0 for no limit: a full disk without a disk.
  // SIGXFSZ is ignored then, so that a write past it fails with EFBIG instead.
  std::uint64_t fileSizeLimit = 0;
  // Where standard output goes, instead of the scratch folder's stdout.txt.
  std::string stdoutPath;
};

// A run in the background, for the tests that signal it, its output in the scratch folder. The
// destructor kills a run that is still going.
class Child {
 public:
  Child(const Scratch& scratch, const std::vector<std::string>& args, const Spawn& spawn = {});

  void Signal(int signal) const { process_.Signal(signal); }
  pid_t Pid() const { return process_.Pid(); }
  bool Running() { return process_.Running(); }
  // Waits for the end, at most `limit`; kills the run if it has not ended by then.
  Run Wait(std::chrono::milliseconds limit = std::chrono::minutes(1));

 private:
  const Scratch& scratch_;
  bool ownStdout_;
  test_support::Process process_;
};

struct TraceEvent {
  std::uint64_t t = 0;
  std::string event;
  double hz = 0;
  int mode = -1;
  int code = -1;
};

// Runs bounce with the arguments (each passed as one word) and collects its output.
Run RunBounce(const Scratch& scratch, const std::vector<std::string>& args,
              const Spawn& spawn = {});

// Looks at `condition` every few milliseconds until it holds, at most `limit`.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(30));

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
