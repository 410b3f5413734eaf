// How fast the virtual PC runs the loops that a DOS program spends its time in.

#include <benchmark/benchmark.h>

#include "platform/machine.h"

namespace {

// Waits for the end of the vertical retrace, as the game's present does, frame after frame.
void BM_RetracePolling(benchmark::State& state) {
  platform::Machine m;
  std::uint64_t frames = 0;
  const platform::Micros start = m.Now();
  for (auto _ : state) {
    while (!(m.In(0x3DA) & 8)) {
    }
    while (m.In(0x3DA) & 8) {
    }
    ++frames;
  }
  const double virtualSeconds = static_cast<double>(m.Now() - start) / 1e6;
  // Virtual seconds per second of processor time: how much faster than real time.
  state.counters["virtual_s_per_s"] =
      benchmark::Counter(virtualSeconds, benchmark::Counter::kIsRate);
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_RetracePolling);

// Waits for every horizontal blank of a frame: the worst case, no long runs to skip.
void BM_BlankPolling(benchmark::State& state) {
  platform::Machine m;
  const platform::Micros start = m.Now();
  for (auto _ : state) {
    while (m.In(0x3DA) & 1) {
    }
    while (!(m.In(0x3DA) & 1)) {
    }
  }
  const double virtualSeconds = static_cast<double>(m.Now() - start) / 1e6;
  state.counters["virtual_s_per_s"] =
      benchmark::Counter(virtualSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlankPolling);

}  // namespace
