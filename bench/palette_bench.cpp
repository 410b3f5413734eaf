// The palette fades: one step's arithmetic over a full 256-register working copy, and whole
// fades on the virtual PC, whose retrace waits cost no real time.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "palette/fade_step.h"
#include "palette/palette.h"
#include "platform/machine.h"

namespace {

constexpr std::uint16_t kBytes = 768;
constexpr std::uint16_t kSteps = 64;

std::array<std::uint8_t, kBytes> Colours() {
  std::array<std::uint8_t, kBytes> colours{};
  for (std::uint16_t i = 0; i < kBytes; ++i) colours[i] = static_cast<std::uint8_t>((i * 37) % 64);
  return colours;
}

// One iteration is one step; the copy starts again after 64, as a new fade would.
void BM_FadeOutStep(benchmark::State& state) {
  const auto start = Colours();
  auto copy = start;
  std::uint16_t step = 0;
  for (auto _ : state) {
    palette::FadeOutStep(copy.data(), kBytes);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    if (++step == kSteps) {
      copy = start;
      step = 0;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_FadeOutStep)->Unit(benchmark::kNanosecond);

void BM_FadeInStep(benchmark::State& state) {
  const auto target = Colours();
  std::array<std::uint8_t, kBytes> copy{};
  std::uint16_t step = kSteps - 1;
  for (auto _ : state) {
    palette::FadeInStep(copy.data(), target.data(), kBytes, step);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    if (step-- == 0) {
      copy.fill(0);
      step = kSteps - 1;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_FadeInStep)->Unit(benchmark::kNanosecond);

// A whole FadeIn(0, 256, 0, target): 64 retrace waits and 64 block writes of 768 bytes through
// the ports of the virtual adapter.
void BM_WholeFadeIn(benchmark::State& state) {
  const auto target = Colours();
  platform::Machine m;
  platform::MachineScope scope(m);
  const platform::Micros start = m.Now();
  for (auto _ : state) {
    palette::FadeIn(0, 256, 0, target.data());
    benchmark::DoNotOptimize(m.Dac().Registers().data());
  }
  const double virtualSeconds = static_cast<double>(m.Now() - start) / 1e6;
  state.counters["virtual_ms_per_fade"] =
      benchmark::Counter(virtualSeconds * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeFadeIn)->Unit(benchmark::kMicrosecond);

void BM_WholeFadeOut(benchmark::State& state) {
  platform::Machine m;
  platform::MachineScope scope(m);
  for (auto _ : state) {
    m.Dac().Load(platform::DefaultMode13Colors());
    palette::FadeOut(0, 256, 0);
    benchmark::DoNotOptimize(m.Dac().Registers().data());
  }
}
BENCHMARK(BM_WholeFadeOut)->Unit(benchmark::kMicrosecond);

}  // namespace
