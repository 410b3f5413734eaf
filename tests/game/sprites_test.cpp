#include "game/sprites.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using game::PixelBuffer;
using game::SpriteBlock;

// Buffers and blocks on the heap at their exact sizes, so that the sanitizer sees any access
// outside them.
struct Fixture : ::testing::Test {
  std::unique_ptr<PixelBuffer> buffer = std::make_unique<PixelBuffer>();
  std::unique_ptr<SpriteBlock> block = std::make_unique<SpriteBlock>();

  Fixture() {
    for (std::size_t i = 0; i < buffer->size(); ++i)
      (*buffer)[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  std::uint8_t At(int x, int y) const { return (*buffer)[x + 320 * y]; }
  static std::uint8_t Pattern(int x, int y) {
    return static_cast<std::uint8_t>((x + 320 * y) * 7 + 3);
  }
  void Fill(std::uint16_t w, std::uint16_t h, std::uint16_t (*colour)(int, int)) {
    block->width = w;
    block->height = h;
    for (int i = 0; i < w * h; ++i) block->pixels[i] = colour(i % w, i / w);
  }
};

using SpriteBlocks = Fixture;

TEST_F(SpriteBlocks, GrabExcludesColumnX2AndRowY2) {
  game::GrabBlock(*buffer, 32, 0, 75, 7, *block);
  EXPECT_EQ(block->width, 43);
  EXPECT_EQ(block->height, 7);
  EXPECT_EQ(block->pixels[0], Pattern(32, 0));
  EXPECT_EQ(block->pixels[42], Pattern(74, 0));
  EXPECT_EQ(block->pixels[43], Pattern(32, 1));
  EXPECT_EQ(block->pixels[300], Pattern(74, 6));
  for (int i = 0; i < 301; ++i) EXPECT_EQ(block->pixels[i] >> 8, 0) << i;
  game::GrabBlock(*buffer, 0, 0, 15, 15, *block);
  EXPECT_EQ(block->width * block->height, 225);
}

TEST_F(SpriteBlocks, GrabLeavesEntriesBeyondTheRectangleAlone) {
  block->pixels[301] = 0xBEEF;
  game::GrabBlock(*buffer, 32, 0, 75, 7, *block);
  EXPECT_EQ(block->pixels[301], 0xBEEF);
}

TEST_F(SpriteBlocks, PutPixelWritesOnlyInsideTheArea) {
  struct Case {
    std::int16_t x, y;
    bool inside;
  };
  for (const Case c : {Case{-1, 0, false}, Case{0, -1, false}, Case{320, 0, false},
                       Case{0, 200, false}, Case{-32768, 5, false}, Case{5, 32767, false},
                       Case{0, 0, true}, Case{319, 199, true}, Case{319, 0, true}}) {
    PixelBuffer before = *buffer;
    game::PutPixel(*buffer, c.x, c.y, 0xEE);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < buffer->size(); ++i) changed += (*buffer)[i] != before[i];
    EXPECT_EQ(changed, c.inside ? 1u : 0u) << c.x << "," << c.y;
    if (c.inside) {
      EXPECT_EQ(At(c.x, c.y), 0xEE);
    }
  }
  EXPECT_EQ((*buffer)[63999], 0xEE);
}

TEST_F(SpriteBlocks, GetPixelOutsideGivesZeroWithoutReadingOutside) {
  EXPECT_EQ(game::GetPixel(*buffer, 319, 199), Pattern(319, 199));
  for (auto [x, y] : {std::pair<int, int>{-1, 0}, {0, -1}, {320, 0}, {0, 200}, {-1, 200}}) {
    EXPECT_EQ(game::GetPixel(*buffer, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)),
              0);
  }
}

struct ClipCase {
  const char* edge;
  std::int16_t x, y;
  int firstX, firstY, lastX, lastY;  // the part of a 15 x 15 block inside the area
};

class Clipping : public Fixture, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(Clipping, PutBlockDrawsOnlyThePartInsideTheArea) {
  const ClipCase c = GetParam();
  Fill(15, 15, [](int, int) -> std::uint16_t { return 0xEE; });
  PixelBuffer before = *buffer;
  game::PutBlock(*buffer, c.x, c.y, *block);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool covered = x >= c.firstX && x <= c.lastX && y >= c.firstY && y <= c.lastY;
      ASSERT_EQ(At(x, y), covered ? 0xEE : before[x + 320 * y]) << c.edge << " " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Edges, Clipping,
                         ::testing::Values(ClipCase{"bottom right", 310, 190, 310, 190, 319, 199},
                                           ClipCase{"top left, negative", -5, -10, 0, 0, 9, 4},
                                           ClipCase{"left", -14, 50, 0, 50, 0, 64},
                                           ClipCase{"top", 100, -14, 100, 0, 114, 0},
                                           ClipCase{"right", 319, 50, 319, 50, 319, 64},
                                           ClipCase{"bottom", 100, 199, 100, 199, 114, 199},
                                           ClipCase{"wholly outside", 320, 0, 1, 1, 0, 0}),
                         [](const auto& test) {
                           std::string n = test.param.edge;
                           for (auto& ch : n)
                             ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

TEST_F(SpriteBlocks, GrabThenPutAtTheSamePlaceChangesNothing) {
  PixelBuffer before = *buffer;
  game::GrabBlock(*buffer, 300, 185, 320, 200, *block);
  game::PutBlock(*buffer, 300, 185, *block);
  game::GrabBlock(*buffer, -3, -3, 12, 12, *block);
  game::PutBlock(*buffer, -3, -3, *block);
  EXPECT_TRUE(*buffer == before);
}

TEST_F(SpriteBlocks, MaskedDrawingSkipsColourZeroWhereOpaqueDrawingWritesIt) {
  // A ring: 0 in the middle and in the corners.
  Fill(5, 5, [](int x, int y) -> std::uint16_t {
    const int d = (x - 2) * (x - 2) + (y - 2) * (y - 2);
    return d == 0 || d == 8 ? 0 : 0x33;
  });
  PixelBuffer before = *buffer;
  game::PutBlockMasked(*buffer, 10, 20, *block);
  for (int i = 0; i < 25; ++i) {
    const int x = 10 + i % 5, y = 20 + i / 5;
    EXPECT_EQ(At(x, y), block->pixels[i] == 0 ? before[x + 320 * y] : 0x33) << i;
  }
  game::PutBlock(*buffer, 10, 20, *block);
  EXPECT_EQ(At(12, 22), 0);
  EXPECT_EQ(At(10, 20), 0);
}

TEST_F(SpriteBlocks, MaskedDrawingTestsAllSixteenBitsOfAnEntry) {
  // An entry of 0100h has a low byte of 0 but is not 0: it is drawn, in colour 0.
  Fill(1, 1, [](int, int) -> std::uint16_t { return 0x0100; });
  game::PutBlockMasked(*buffer, 4, 4, *block);
  EXPECT_EQ(At(4, 4), 0);
}

}  // namespace

// The row-wise path against the clipped one, pixel by pixel, for blocks swept across every edge
// of the area and the 16-bit wrap. A block wholly inside takes the row-wise path; all others
// must be left to the clip, and both must leave the same bytes in buffer and block.
struct Size {
  std::uint16_t width, height;
};

std::vector<std::int16_t> Sweep(std::uint16_t size, int extent) {
  const int s = size;
  std::vector<std::int16_t> at;
  for (int v : {-32768, -s - 1, -s, -s + 1, -1, 0, 1, extent / 2, extent - s - 1, extent - s,
                extent - s + 1, extent - 1, extent, 32767 - s + 2, 32767}) {
    if (v >= -32768 && v <= 32767) at.push_back(static_cast<std::int16_t>(v));
  }
  return at;
}

class BothPaths : public ::testing::TestWithParam<Size> {
 protected:
  BothPaths() {
    for (std::size_t i = 0; i < source.size(); ++i) {
      // Plenty of colour 0, for the masked drawing.
      source[i] = i % 5 == 0 ? 0 : static_cast<std::uint8_t>(i * 13 + i / 320);
    }
  }
  // A block of the size with a pattern in every entry of its storage, some of them 0 and some
  // with a high byte, which the masked drawing also tests.
  SpriteBlock Block() const {
    SpriteBlock b;
    b.width = GetParam().width;
    b.height = GetParam().height;
    for (std::size_t i = 0; i < game::kSpriteBlockEntries; ++i) {
      b.pixels[i] = i % 7 == 3 ? 0 : static_cast<std::uint16_t>((i % 3 == 0 ? 0x100 : 0) + i * 31);
    }
    return b;
  }
  static bool Same(const SpriteBlock& a, const SpriteBlock& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }

  PixelBuffer source;
};

TEST_P(BothPaths, GiveTheSameBytesOnEveryEdge) {
  const Size size = GetParam();
  for (std::int16_t y : Sweep(size.height, game::kScreenHeight)) {
    for (std::int16_t x : Sweep(size.width, game::kScreenWidth)) {
      const auto x2 = static_cast<std::int16_t>(x + size.width);
      const auto y2 = static_cast<std::int16_t>(y + size.height);
      SpriteBlock rows = Block(), clipped = Block();
      game::GrabBlock(source, x, y, x2, y2, rows);
      game::GrabBlockClipped(source, x, y, x2, y2, clipped);
      ASSERT_TRUE(Same(rows, clipped)) << "GrabBlock at " << x << "," << y;

      const SpriteBlock block = Block();
      PixelBuffer a = source, b = source;
      game::PutBlock(a, x, y, block);
      game::PutBlockClipped(b, x, y, block);
      ASSERT_TRUE(a == b) << "PutBlock at " << x << "," << y;

      a = source;
      b = source;
      game::PutBlockMasked(a, x, y, block);
      game::PutBlockMaskedClipped(b, x, y, block);
      ASSERT_TRUE(a == b) << "PutBlockMasked at " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BothPaths,
    ::testing::Values(Size{1, 1}, Size{15, 15}, Size{43, 7}, Size{3, 5}, Size{320, 6}, Size{1, 200},
                      Size{2, 1023}, Size{319, 3}, Size{2046, 1},
                      // More entries than the storage holds: the walk stops at its end.
                      Size{50, 50}, Size{321, 7},
                      // The entry count wraps in 16 bits: 256 x 257 is 256 entries.
                      Size{256, 257}, Size{0, 5}),
    [](const auto& test) {
      return std::to_string(test.param.width) + "x" + std::to_string(test.param.height);
    });
