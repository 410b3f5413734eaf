// DrawPcx of a full 320 x 200 picture held in memory; the target is at most 1 ms per picture.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pcx/pcx.h"
#include "platform/machine.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

using Bytes = std::vector<std::uint8_t>;

// One row in packets, as picture editors write it: runs up to 63 that stop at the row end,
// colours from C0h up always as runs.
void EncodeRow(const std::uint8_t* row, Bytes& out) {
  int x = 0;
  while (x < kWidth) {
    int run = 1;
    while (x + run < kWidth && run < 63 && row[x + run] == row[x]) ++run;
    if (run > 1 || row[x] >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | run));
    out.push_back(row[x]);
    x += run;
  }
}

Bytes PcxFile(const Bytes& pixels) {
  Bytes file(128, 0);
  file[0] = 10;
  file[1] = 5;
  file[2] = 1;
  file[3] = 8;
  file[8] = (kWidth - 1) & 0xFF;
  file[9] = (kWidth - 1) >> 8;
  file[10] = kHeight - 1;
  file[65] = 1;
  file[66] = kWidth & 0xFF;
  file[67] = kWidth >> 8;
  for (int y = 0; y < kHeight; ++y) EncodeRow(&pixels[static_cast<std::size_t>(y) * kWidth], file);
  file.push_back(12);
  for (int i = 0; i < 768; ++i) file.push_back(static_cast<std::uint8_t>(i / 3));
  return file;
}

// A background as the game shows one: a banded sky, a hill line, a dithered field below it
// and a few bright blocks, so that long runs, short runs and single pixels all occur.
Bytes Scene() {
  Bytes pixels(static_cast<std::size_t>(kWidth) * kHeight);
  std::uint32_t noise = 12345;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int hill = 110 + (x % 80 < 40 ? x % 40 : 40 - x % 40);
      std::uint8_t colour = 0;
      if (y < hill) {
        colour = static_cast<std::uint8_t>(32 + y / 8);  // sky bands
      } else {
        colour = static_cast<std::uint8_t>(96 + ((noise >> 16) & 3) + ((x + y) & 1) * 4);
      }
      if ((x / 20) % 5 == 2 && y % 50 < 12) colour = static_cast<std::uint8_t>(0xC8 + x % 4);
      pixels[static_cast<std::size_t>(y) * kWidth + x] = colour;
    }
  }
  return pixels;
}

// The worst case for the decoder: every pixel a colour from C0h up that differs from its
// neighbour, so every pixel is a two-byte packet.
Bytes Noise() {
  Bytes pixels(static_cast<std::size_t>(kWidth) * kHeight);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<std::uint8_t>(0xC0 + (i * 7 + i / kWidth) % 64);
  }
  return pixels;
}

void DrawPicture(benchmark::State& state, const Bytes& pixels) {
  platform::MemoryFileSystem files;
  const Bytes file = PcxFile(pixels);
  files.Put("6pozadie.pcx", file);
  platform::Machine m({.files = &files});
  platform::MachineScope scope(m);
  for (auto _ : state) {
    pcx::DrawPcx("6pozadie.pcx", 0, 0);
    benchmark::DoNotOptimize(m.DisplayWindow()[kWidth * 100 + 160]);
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
  state.counters["pixels_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * (kWidth - 1) * (kHeight - 1),
                         benchmark::Counter::kIsRate);
}

void BM_DrawPcxScene(benchmark::State& state) { DrawPicture(state, Scene()); }
void BM_DrawPcxWorstCase(benchmark::State& state) { DrawPicture(state, Noise()); }

BENCHMARK(BM_DrawPcxScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawPcxWorstCase)->Unit(benchmark::kMicrosecond);

}  // namespace
