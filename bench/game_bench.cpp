// A headless run of the whole game on the default pictures, as fast as the machine goes.

#include <benchmark/benchmark.h>

#include "game/game.h"
#include "host/disk_file_system.h"
#include "platform/machine.h"

namespace {

void BM_HeadlessRun(benchmark::State& state) {
  const platform::Micros virtualRun = static_cast<platform::Micros>(state.range(0)) * 1000000;
  host::DiskFileSystem files(BOUNCE_DATA_DIR);
  double passes = 0;
  double virtualSeconds = 0;
  for (auto _ : state) {
    platform::Machine m({.heapBytes = 524288, .files = &files});
    platform::MachineScope scope(m);
    m.PowerOffAt(virtualRun);
    try {
      game::Main();
    } catch (const platform::PowerOff&) {
    } catch (const platform::ProgramEnd& end) {
      state.SkipWithError(("the game ended with code " + std::to_string(end.code)).c_str());
      break;
    }
    // Every pass reads the keyboard port three times: the Esc test and the two Shift tests.
    passes += static_cast<double>(m.KeyboardReads()) / 3;
    virtualSeconds += static_cast<double>(m.Now()) / 1e6;
  }
  state.counters["passes_per_s"] = benchmark::Counter(passes, benchmark::Counter::kIsRate);
  state.counters["virtual_s_per_s"] =
      benchmark::Counter(virtualSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessRun)->Arg(120)->Unit(benchmark::kMillisecond);

}  // namespace
