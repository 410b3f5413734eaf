/*
 * Runs the icon generator as a separate program in a temporary folder and judges it by its exit
 * status, its error text and the files it leaves. PNG icons are read back into RGBA images and
 * examined pixel by pixel, while the SVG is checked as text. One check compares the 16-pixel icon
 * with the sprite sheet and palette drawn in-process, so a change to the shared art moves both
 * sides together.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/temp_dir.h"
#include "tools/art.h"
#include "tools/png_io.h"

namespace {

using test_support::RunCommand;

struct Pixel {
  int r, g, b, a;
};

// Pixels lie row by row, four bytes each: in a 16-pixel-wide image, (1, 2) starts at byte 4 * (2 *
// 16 + 1) = 132. Nothing checks x and y, so callers must stay inside the image.
Pixel At(const tools::RgbaImage& image, int x, int y) {
  const std::uint8_t* p = &image.rgba[4u * (y * image.width + x)];
  return {p[0], p[1], p[2], p[3]};
}

// A failed read is recorded but does not stop the caller, which still gets the image back. Callers
// that go on to index pixels should first assert the size.
tools::RgbaImage ReadIcon(const test_support::TempDir& dir, int size) {
  tools::RgbaImage image;
  std::string error;
  EXPECT_TRUE(tools::ReadPng(dir.Path("bounce-" + std::to_string(size) + ".png"), image, error))
      << error;
  return image;
}

TEST(MakeIcons, DrawsTheLitBallAtEverySizeAskedFor) {
  const test_support::TempDir dir;
  const auto run = RunCommand({MAKE_ICONS_EXE, dir.Dir().string(), "16", "48", "300"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (int size : {16, 48, 300}) {
    SCOPED_TRACE(size);
    const tools::RgbaImage icon = ReadIcon(dir, size);
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    // A disc: transparent corners, an opaque middle, as wide as it is high.
    EXPECT_EQ(At(icon, 0, 0).a, 0);
    EXPECT_EQ(At(icon, size - 1, size - 1).a, 0);
    EXPECT_EQ(At(icon, size / 2, size / 2).a, 255);
    EXPECT_EQ(At(icon, size / 2, 0).a, At(icon, 0, size / 2).a);
    // Lit from the upper left, as the sprite is: the brightest pixel lies there.
    int best = -1, bestX = 0, bestY = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const Pixel p = At(icon, x, y);
        // Half-transparent rim pixels are left out. On a tie the first pixel in row order wins,
        // and starting from -1 lets even a black one count.
        if (p.a == 255 && p.r + p.g + p.b > best) {
          best = p.r + p.g + p.b;
          bestX = x;
          bestY = y;
        }
      }
    }
    EXPECT_LT(bestX, size / 2);
    EXPECT_LT(bestY, size / 2);
  }
}

// The icon is the game's own ball: at the sprite's size its colours are the sprite's, short of
// the rounding of the palette to 32 shades of 6 bits.
TEST(MakeIcons, MatchesTheSpriteAtItsOwnSize) {
  const test_support::TempDir dir;
  ASSERT_EQ(RunCommand({MAKE_ICONS_EXE, dir.Dir().string(), "16"}).status, 0);
  const tools::RgbaImage icon = ReadIcon(dir, 16);
  const tools::IndexedPicture sheet = art::DrawSpriteSheet();
  const tools::RgbPalette palette = art::GamePalette();
  // The 15-pixel sprite's pixel (x, y) and the 16-pixel icon's (x + 1, y + 1) share a centre
  // to within a fifteenth of a pixel.
  double error = 0;
  int compared = 0;
  // Columns and rows 2 to 12 give 121 candidate pixels and keep clear of the outline, where the
  // two drawings may cover a pixel differently.
  for (int y = 2; y < 13; ++y) {
    for (int x = 2; x < 13; ++x) {
      const std::uint8_t colour = sheet.pixels[y * sheet.width + x];
      const Pixel p = At(icon, x + 1, y + 1);
      if (colour == 0 || p.a != 255) continue;
      error += std::abs(p.r - palette[3 * colour]) + std::abs(p.g - palette[3 * colour + 1]) +
               std::abs(p.b - palette[3 * colour + 2]);
      compared += 3;
    }
  }
  // More than 80 of the 121 pixels must have been compared. This keeps the average from resting on
  // a few pixels and rules out a division by zero below.
  ASSERT_GT(compared, 3 * 80);
  EXPECT_LT(error / compared, 12.0);
}

TEST(MakeIcons, WritesAnSvgAndTheDefaultSizes) {
  const test_support::TempDir dir;
  ASSERT_EQ(RunCommand({MAKE_ICONS_EXE, dir.Dir().string()}).status, 0);
  for (int size : {16, 32, 48, 64, 128, 256}) EXPECT_EQ(ReadIcon(dir, size).width, size);
  const std::string svg = dir.Read("bounce.svg");
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u) << svg;
  EXPECT_NE(svg.find("<radialGradient"), std::string::npos);
  EXPECT_NE(svg.find("fill=\"url(#ball)\""), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST(MakeIcons, RefusesBadArgumentsWithStatus2) {
  const test_support::TempDir dir;
  // In order: no folder, an option instead of a folder, sizes on both sides of the accepted range,
  // a number with trailing text, and a negative number.
  const std::vector<std::vector<std::string>> cases = {{},
                                                       {"--help"},
                                                       {dir.Dir().string(), "0"},
                                                       {dir.Dir().string(), "4097"},
                                                       {dir.Dir().string(), "12px"},
                                                       {dir.Dir().string(), "-16"}};
  for (const auto& arguments : cases) {
    std::vector<std::string> argv = {MAKE_ICONS_EXE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto run = RunCommand(argv);
    EXPECT_EQ(run.status, 2) << argv.size();
    EXPECT_NE(run.err.find("usage: make_icons OUTDIR [SIZE...]"), std::string::npos);
  }
  // The cases share one folder, so a single look at the end shows that none of them wrote a file
  // before being refused.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Dir()));
}

}  // namespace
