// Headless runs of the whole game on the default pictures, as fast as the machine goes, and the
// least work of a main-loop pass beside them.

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "game/game.h"
#include "host/core/run_program.h"
#include "host/session/disk_file_system.h"
#include "host/session/output_file.h"
#include "host/session/run_outputs.h"
#include "platform/machine.h"

namespace {

// Counts the main loop's passes from the game's own 8-bit pass counter, looked at every frame:
// a frame holds about two passes, far from the 256 that a wrap would hide.
class PassCount : public platform::MachineListener {
 public:
  void OnRetraceStart(platform::Micros, const platform::Machine&) override { Look(); }
  std::uint64_t Passes() {
    Look();
    return passes_;
  }

 private:
  void Look() {
    passes_ += static_cast<std::uint8_t>(game::PassCounter - seen_);
    seen_ = game::PassCounter;
  }
  std::uint8_t seen_ = 0;
  std::uint64_t passes_ = 0;
};

struct Run {
  std::uint64_t passes = 0;
  platform::Micros virtualEnd = 0;
  int endCode = -1;  // the exit status if the program ended before the machine was switched off
};

Run RunHeadless(host::DiskFileSystem& files, platform::Micros virtualRun,
                bool quickPortWaits = true, host::RunOutput* output = nullptr) {
  platform::Machine m({.files = &files, .quickPortWaits = quickPortWaits});
  PassCount count;
  m.AddListener(&count);
  if (output != nullptr) m.AddListener(output);
  m.PowerOffAt(virtualRun, 0);
  Run run;
  const int status = host::RunProgram(m);
  if (output != nullptr && !output->Finish(m.Now())) run.endCode = 74;
  if (m.Now() < virtualRun) run.endCode = status;
  run.passes = count.Passes();
  run.virtualEnd = m.Now();
  return run;
}

// Arguments: seconds of virtual time, and 1 for the retrace waits answered in one step or 0 for
// them read one by one.
void BM_HeadlessRun(benchmark::State& state) {
  const platform::Micros virtualRun = static_cast<platform::Micros>(state.range(0)) * 1000000;
  host::DiskFileSystem files(BOUNCE_DATA_DIR);
  double passes = 0;
  double virtualSeconds = 0;
  for (auto _ : state) {
    const Run run = RunHeadless(files, virtualRun, state.range(1) != 0);
    if (run.endCode >= 0) {
      state.SkipWithError(("the game ended with code " + std::to_string(run.endCode)).c_str());
      break;
    }
    passes += static_cast<double>(run.passes);
    virtualSeconds += static_cast<double>(run.virtualEnd) / 1e6;
  }
  state.counters["passes_per_s"] = benchmark::Counter(passes, benchmark::Counter::kIsRate);
  state.counters["virtual_s_per_s"] =
      benchmark::Counter(virtualSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessRun)
    ->ArgNames({"s", "quick_waits"})
    ->Args({120, 1})
    ->Args({120, 0})
    ->Unit(benchmark::kMillisecond);

// The least work that a pass of the main loop must do, in plain C++ at the build's optimisation:
// the two backgrounds put back, grabbed at the new places and the two sprites drawn over them
// with colour 0 transparent, all of bytes and whole rows, and the 64,000-byte copy to the display
// every second pass. The ball moves as the game's does; nothing else of the game is done.
class LeastPass {
 public:
  LeastPass() {
    for (int i = 0; i < kBallSize * kBallSize; ++i) ball_[i] = i % 3 != 0 ? 5 : 0;
    for (int i = 0; i < kPaddleWidth * kPaddleHeight; ++i) paddle_[i] = i % 4 != 0 ? 7 : 0;
  }

  void Pass() {
    if (ballX_ + dx_ > 304 || ballX_ + dx_ < 0) dx_ = -dx_;
    if (ballY_ + dy_ > 175 || ballY_ + dy_ < 0) dy_ = -dy_;
    ballX_ += dx_;
    ballY_ += dy_;
    if (oldBallX_ >= 0) Put(oldBallX_, oldBallY_, kBallSize, kBallSize, ballUnder_);
    if (oldPaddleX_ >= 0) Put(oldPaddleX_, kPaddleTop, kPaddleWidth, kPaddleHeight, paddleUnder_);
    Grab(ballX_, ballY_, kBallSize, kBallSize, ballUnder_);
    Grab(paddleX_, kPaddleTop, kPaddleWidth, kPaddleHeight, paddleUnder_);
    oldBallX_ = ballX_;
    oldBallY_ = ballY_;
    oldPaddleX_ = paddleX_;
    PutMasked(ballX_, ballY_, kBallSize, kBallSize, ball_);
    PutMasked(paddleX_, kPaddleTop, kPaddleWidth, kPaddleHeight, paddle_);
    if ((++pass_ & 1) != 0) std::memcpy(screen_.get(), back_.get(), kPictureBytes);
    benchmark::ClobberMemory();
  }

 private:
  static constexpr int kBallSize = 15;
  static constexpr int kPaddleWidth = 43;
  static constexpr int kPaddleHeight = 7;
  static constexpr int kPaddleTop = 190;
  static constexpr int kPictureBytes = 64000;

  std::uint8_t* Row(int x, int y) { return back_.get() + x + 320 * y; }
  void Grab(int x, int y, int w, int h, std::uint8_t* to) {
    for (int r = 0; r < h; ++r) std::memcpy(to + r * w, Row(x, y + r), w);
  }
  void Put(int x, int y, int w, int h, const std::uint8_t* from) {
    for (int r = 0; r < h; ++r) std::memcpy(Row(x, y + r), from + r * w, w);
  }
  void PutMasked(int x, int y, int w, int h, const std::uint8_t* from) {
    for (int r = 0; r < h; ++r) {
      std::uint8_t* to = Row(x, y + r);
      for (int c = 0; c < w; ++c) to[c] = from[r * w + c] != 0 ? from[r * w + c] : to[c];
    }
  }

  std::unique_ptr<std::uint8_t[]> back_{new std::uint8_t[kPictureBytes]()};
  std::unique_ptr<std::uint8_t[]> screen_{new std::uint8_t[65536]()};
  std::uint8_t ball_[kBallSize * kBallSize];
  std::uint8_t paddle_[kPaddleWidth * kPaddleHeight];
  std::uint8_t ballUnder_[kBallSize * kBallSize];
  std::uint8_t paddleUnder_[kPaddleWidth * kPaddleHeight];
  int ballX_ = 160, ballY_ = 100, dx_ = 1, dy_ = 1, paddleX_ = 160;
  int oldBallX_ = -1, oldBallY_ = 0, oldPaddleX_ = -1;
  std::uint8_t pass_ = 0;
};

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A whole virtual hour of play, and beside it, in turn, as many least passes: passes per second
// of processor time for each, and the game's share of the least pass's rate.
void BM_HeadlessHourBesideLeastPass(benchmark::State& state) {
  constexpr platform::Micros kHour = 3600 * platform::Micros{1000000};
  host::DiskFileSystem files(BOUNCE_DATA_DIR);
  LeastPass least;
  double passes = 0, gameSeconds = 0, leastSeconds = 0, virtualSeconds = 0;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    const Run run = RunHeadless(files, kHour);
    const double between = ThreadCpuSeconds();
    for (std::uint64_t i = 0; i < run.passes; ++i) least.Pass();
    const double end = ThreadCpuSeconds();
    if (run.endCode >= 0) {
      state.SkipWithError(("the game ended with code " + std::to_string(run.endCode)).c_str());
      break;
    }
    passes += static_cast<double>(run.passes);
    virtualSeconds += static_cast<double>(run.virtualEnd) / 1e6;
    gameSeconds += between - start;
    leastSeconds += end - between;
  }
  state.counters["passes_per_s"] = passes / gameSeconds;
  state.counters["least_passes_per_s"] = passes / leastSeconds;
  state.counters["share_of_least"] = leastSeconds / gameSeconds;
  state.counters["virtual_s_per_s"] = virtualSeconds / gameSeconds;
}
BENCHMARK(BM_HeadlessHourBesideLeastPass)->Unit(benchmark::kMillisecond);

// A headless hour with --wav into a new file in the temporary folder, in turn with a plain
// hour: processor time of each (the system's included, the file put on the disk as --wav puts
// it), and the WAV hour's against the plain one's.
void BM_HeadlessHourWithWav(benchmark::State& state) {
  constexpr platform::Micros kHour = 3600 * platform::Micros{1000000};
  host::DiskFileSystem files(BOUNCE_DATA_DIR);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("bounce-bench-" + std::to_string(getpid()) + ".wav"))
                               .string();
  double plainSeconds = 0, wavSeconds = 0;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    const Run plain = RunHeadless(files, kHour);
    const double between = ThreadCpuSeconds();
    std::string error;
    auto file = host::OutputFile::Open("--wav", path, error);
    if (!file) {
      state.SkipWithError(error.c_str());
      break;
    }
    auto output = host::MakeWavRecording(std::move(file));
    const Run wav = RunHeadless(files, kHour, true, output.get());
    const double end = ThreadCpuSeconds();
    std::filesystem::remove(path);
    if (plain.endCode >= 0 || wav.endCode >= 0) {
      state.SkipWithError("the hour did not run to its end");
      break;
    }
    plainSeconds += between - start;
    wavSeconds += end - between;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["plain_cpu_s"] = plainSeconds / n;
  state.counters["wav_cpu_s"] = wavSeconds / n;
  state.counters["wav_over_plain"] = wavSeconds / plainSeconds;
}
BENCHMARK(BM_HeadlessHourWithWav)->Unit(benchmark::kMillisecond);

}  // namespace
