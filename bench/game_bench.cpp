// A headless run of the whole game on the default pictures, as fast as the machine goes.

#include <benchmark/benchmark.h>

#include "game/game.h"
#include "host/disk_file_system.h"
#include "host/run_program.h"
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

void BM_HeadlessRun(benchmark::State& state) {
  const platform::Micros virtualRun = static_cast<platform::Micros>(state.range(0)) * 1000000;
  host::DiskFileSystem files(BOUNCE_DATA_DIR);
  double passes = 0;
  double virtualSeconds = 0;
  for (auto _ : state) {
    platform::Machine m({.files = &files});
    PassCount count;
    m.AddListener(&count);
    m.PowerOffAt(virtualRun, 0);
    const int status = host::RunProgram(m);
    if (m.Now() < virtualRun) {
      state.SkipWithError(("the game ended with code " + std::to_string(status)).c_str());
      break;
    }
    passes += static_cast<double>(count.Passes());
    virtualSeconds += static_cast<double>(m.Now()) / 1e6;
  }
  state.counters["passes_per_s"] = benchmark::Counter(passes, benchmark::Counter::kIsRate);
  state.counters["virtual_s_per_s"] =
      benchmark::Counter(virtualSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessRun)->Arg(120)->Unit(benchmark::kMillisecond);

}  // namespace
