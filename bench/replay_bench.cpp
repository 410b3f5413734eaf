// Replays: their size for ordinary play, a seek in the window's way, and a check of an hour.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "host/core/replay.h"
#include "host/core/replay_pictures.h"
#include "host/core/replay_run.h"
#include "host/core/replay_watch.h"
#include "host/core/run_program.h"
#include "host/session/disk_file_system.h"
#include "ordinary_play.h"
#include "platform/machine.h"

namespace {

using bench::OrdinaryKeys;
using platform::Micros;

// The replay of `seconds` of ordinary play over the default pictures, recorded once.
const host::Replay& Recorded(std::int64_t seconds) {
  static std::map<std::int64_t, host::Replay> made;
  if (auto it = made.find(seconds); it != made.end()) return it->second;
  host::DiskFileSystem files(BOUNCE_DATA_DIR);
  const Micros length = static_cast<Micros>(seconds) * 1000000;
  host::ReplayRecorder recorder(host::HashPictures(files), platform::DosHeap::kDefaultBytes);
  platform::Machine m({.files = &files});
  m.AddListener(&recorder);
  for (const host::KeyEvent& k : OrdinaryKeys(length)) m.ScheduleKey(k.at, k.code);
  m.PowerOffAt(length, 0);
  host::RunProgram(m);
  return made[seconds] = recorder.Upto(m.Now(), true);
}

// Argument: seconds of play. The file's size, and what recording costs beside the run.
void BM_ReplayFileSize(benchmark::State& state) {
  const host::Replay& replay = Recorded(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = host::FormatReplay(replay);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["bytes_per_second_of_play"] =
      static_cast<double>(bytes) / static_cast<double>(state.range(0));
  state.counters["keys"] = static_cast<double>(replay.keys.size());
}
BENCHMARK(BM_ReplayFileSize)->Arg(60)->Arg(600)->Arg(3600)->Unit(benchmark::kMillisecond);

// What the window hears of a seek's fast-forward: the frames it latches only just before the
// moment, and the pacer's first call at it, where the seek is done.
class SeekEnd : public platform::Pacer, public platform::MachineListener {
 public:
  explicit SeekEnd(Micros to) : to_(to) {}
  void OnRetraceStart(Micros t, const platform::Machine&) override {
    if (t + 20000 >= to_) ++latched_;
  }
  void Pace(Micros, platform::Machine&) override { throw platform::PowerOff{0}; }
  int latched_ = 0;

 private:
  Micros to_;
};

// Argument: the seek's moment in seconds, in an hour's replay. A seek as the window makes it
// (a ReplayWatch from the moment, its recorder taking the replay's checkpoints before it, no
// pacing before the moment), without SDL.
void BM_ReplaySeek(benchmark::State& state) {
  const host::Replay& replay = Recorded(3600);
  const Micros to =
      host::ReplayWatch::SeekLimit(replay, static_cast<Micros>(state.range(0)) * 1000000);
  host::DiskFileSystem files(BOUNCE_DATA_DIR);
  const std::vector<host::ReplayPicture> pictures = host::HashPictures(files);
  for (auto _ : state) {
    platform::Machine m({.heapBytes = replay.heapBytes, .files = &files});
    SeekEnd end(to);
    host::ReplayWatch watch(replay, to, {.check = true, .holdAtEnd = true, .pictures = pictures});
    m.AddListener(&end);
    m.AddListener(&watch);
    m.SetPacer(&end, watch.Start(m, 0, to));
    host::RunProgram(m);
    if (m.Now() != to) {
      state.SkipWithError("the seek did not reach its moment");
      break;
    }
  }
}
BENCHMARK(BM_ReplaySeek)->Arg(600)->Arg(3600)->Unit(benchmark::kMillisecond);

// An hour's replay checked frame by frame, as --verify does: virtual time against real time.
void BM_ReplayVerifyHour(benchmark::State& state) {
  const host::Replay& replay = Recorded(3600);
  host::DiskFileSystem files(BOUNCE_DATA_DIR);
  double compared = 0;
  for (auto _ : state) {
    platform::Machine m({.heapBytes = replay.heapBytes, .files = &files});
    host::ReplayChecker checker(replay);
    m.AddListener(&checker);
    for (const host::KeyEvent& k : replay.keys) m.ScheduleKey(k.at, k.code);
    m.PowerOffAt(replay.end.at, 0);
    host::RunProgram(m);
    checker.Finish(m.Now());
    if (checker.Mismatch()) {
      state.SkipWithError(host::DescribeMismatch(*checker.Mismatch()).c_str());
      break;
    }
    compared = static_cast<double>(checker.Compared());
  }
  state.counters["checkpoints"] = compared;
  state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(state.iterations()) * 3600,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayVerifyHour)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
