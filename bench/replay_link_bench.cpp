// How long the page's links and the replay files are for a minute, ten minutes and an hour of
// ordinary play: the game recorded with a key change about every second, at moments to the
// microsecond as a player's are, and the run shared from the middle of play.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/replay.h"
#include "host/core/replay_link.h"
#include "host/core/replay_pictures.h"
#include "host/core/replay_run.h"
#include "host/core/run_program.h"
#include "host/session/disk_file_system.h"
#include "ordinary_play.h"
#include "platform/machine.h"

namespace {

using bench::OrdinaryKeys;
using platform::Micros;

// Stops the run after everything of a moment, as the page's Share of the run so far does.
class StopAt : public platform::Pacer {
 public:
  explicit StopAt(Micros at) : at_(at) {}
  void Pace(Micros t, platform::Machine&) override {
    if (t >= at_) throw platform::PowerOff{0};
  }

 private:
  Micros at_;
};

host::Replay Recorded(Micros length) {
  host::DiskFileSystem files(BOUNCE_DATA_DIR);
  platform::Machine m({.files = &files});
  host::ReplayRecorder recorder(host::HashPictures(files), platform::DosHeap::kDefaultBytes);
  m.AddListener(&recorder);
  for (const host::KeyEvent& k : OrdinaryKeys(length)) m.ScheduleKey(k.at, k.code);
  StopAt stop(length);
  m.SetPacer(&stop, 1000);
  host::RunProgram(m);
  return recorder.Upto(m.Now());
}

// Argument: seconds of play. Timed: making the link of the replay.
void BM_ReplayLinkLength(benchmark::State& state) {
  const host::Replay replay = Recorded(static_cast<Micros>(state.range(0)) * 1000000);
  std::string link;
  std::string error;
  for (auto _ : state) {
    if (!host::MakeLink(replay, link, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(link.data());
  }
  state.counters["keys"] = static_cast<double>(replay.keys.size());
  state.counters["link_chars"] = static_cast<double>(link.size());
  state.counters["file_bytes"] = static_cast<double>(host::FormatReplay(replay).size());
}
BENCHMARK(BM_ReplayLinkLength)->Arg(60)->Arg(600)->Arg(3600)->Unit(benchmark::kMicrosecond);

}  // namespace
