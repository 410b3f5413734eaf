// The six block operations of a main-loop pass: the ball and the paddle restored, grabbed and
// drawn, on blocks of the game's sizes lying wholly inside the area, as they always do.

#include <benchmark/benchmark.h>

#include <memory>

#include "game/sprites.h"

namespace {

using game::PixelBuffer;
using game::SpriteBlock;

struct Blocks {
  decltype(&game::GrabBlock) grab;
  decltype(&game::PutBlock) put;
  decltype(&game::PutBlockMasked) putMasked;
};

void RunPasses(benchmark::State& state, Blocks ops) {
  auto buffer = std::make_unique<PixelBuffer>();
  for (std::size_t i = 0; i < buffer->size(); ++i) (*buffer)[i] = static_cast<std::uint8_t>(i % 7);
  auto ball = std::make_unique<SpriteBlock>();
  auto paddle = std::make_unique<SpriteBlock>();
  auto ballBackground = std::make_unique<SpriteBlock>();
  auto paddleBackground = std::make_unique<SpriteBlock>();
  ops.grab(*buffer, 0, 0, 15, 15, *ball);
  ops.grab(*buffer, 32, 0, 75, 7, *paddle);
  std::int16_t ballX = 100, ballY = 60, paddleX = 160;
  ops.grab(*buffer, ballX, ballY, ballX + 15, ballY + 15, *ballBackground);
  ops.grab(*buffer, paddleX, 190, paddleX + 43, 197, *paddleBackground);
  for (auto _ : state) {
    ops.put(*buffer, ballX, ballY, *ballBackground);
    ops.put(*buffer, paddleX, 190, *paddleBackground);
    ballX = static_cast<std::int16_t>(100 + (ballX - 99) % 200);
    ballY = static_cast<std::int16_t>(60 + (ballY - 59) % 100);
    paddleX = static_cast<std::int16_t>(8 + (paddleX - 7) % 259);
    ops.grab(*buffer, ballX, ballY, ballX + 15, ballY + 15, *ballBackground);
    ops.grab(*buffer, paddleX, 190, paddleX + 43, 197, *paddleBackground);
    ops.putMasked(*buffer, ballX, ballY, *ball);
    ops.putMasked(*buffer, paddleX, 190, *paddle);
    benchmark::DoNotOptimize(buffer->data());
  }
  // Six operations a pass, over the ball's 225 pixels and the paddle's 301.
  const double pixels = static_cast<double>(state.iterations()) * 3 * (225 + 301);
  state.counters["ns_per_pixel"] =
      benchmark::Counter(pixels / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PassBlocksRowWise(benchmark::State& state) {
  RunPasses(state, {game::GrabBlock, game::PutBlock, game::PutBlockMasked});
}
BENCHMARK(BM_PassBlocksRowWise);

void BM_PassBlocksClipped(benchmark::State& state) {
  RunPasses(state, {game::GrabBlockClipped, game::PutBlockClipped, game::PutBlockMaskedClipped});
}
BENCHMARK(BM_PassBlocksClipped);

}  // namespace
