/*
 * Checks the comparison of two frames that decides which rectangles must be drawn again: a list of
 * areas from ChangedAreas and a single enclosing rectangle from ChangedBounds. The fixture starts
 * with two default frames that compare as equal, and the tests alter the later one. Rects read as
 * x, y, width, height.
 */
#include "host/core/frame_diff.h"

#include <gtest/gtest.h>

namespace {

using host::ChangedAreas;
using host::ChangedBounds;
using host::Frame;
using host::Rect;

class FrameDiff : public ::testing::Test {
 protected:
  void Set(int x, int y, std::uint8_t v = 1) {
    after.pixels[static_cast<std::size_t>(y * 320 + x)] = v;
  }
  Frame before, after;
};

TEST_F(FrameDiff, SameFramesHaveNothingToDraw) {
  EXPECT_TRUE(ChangedAreas(before, after).empty());
  EXPECT_TRUE(ChangedBounds(before, after).Empty());
}

TEST_F(FrameDiff, ASinglePixelIsOneSmallArea) {
  Set(319, 199);
  EXPECT_EQ(ChangedAreas(before, after), std::vector<Rect>({{319, 199, 1, 1}}));
}

TEST_F(FrameDiff, ASpriteAndThePaddleAreTwoAreas) {
  // The ball moved: old place restored, new place drawn; the paddle far below.
  for (int y = 100; y < 116; ++y) Set(160 + (y % 3), y);
  // Columns 160 to 203 give the width of 44, and rows 100 to 190 the 91 rows of the bounds.
  for (int x = 160; x < 204; ++x) Set(x, 190);
  const auto areas = ChangedAreas(before, after);
  EXPECT_EQ(areas, std::vector<Rect>({{160, 100, 3, 16}, {160, 190, 44, 1}}));
  // The video redraws one area: the pair's bounds, no wider.
  EXPECT_EQ(ChangedBounds(before, after), (Rect{160, 100, 44, 91}));
}

TEST_F(FrameDiff, RowsAFewApartJoin) {
  // Rows 51 to 53 are unchanged, yet one area covers columns 10 to 20 and rows 50 to 54.
  Set(10, 50);
  Set(20, 54);
  EXPECT_EQ(ChangedAreas(before, after), std::vector<Rect>({{10, 50, 11, 5}}));
}

TEST_F(FrameDiff, ManyScatteredChangesBecomeOneArea) {
  for (int y = 0; y < 200; y += 20) Set(y, y);
  EXPECT_EQ(ChangedAreas(before, after), std::vector<Rect>({{0, 0, 181, 181}}));
}

TEST_F(FrameDiff, AColourRegisterOrAModeChangeRedrawsAll) {
  // No pixel differs here, but a colour can show anywhere, so the whole picture counts.
  after.colors[255][2] = 1;
  EXPECT_EQ(ChangedAreas(before, after), std::vector<Rect>({{0, 0, 320, 200}}));
  // Drops the colour change, so that the mode alone must cause the second full redraw.
  after = before;
  after.mode = 0x13;
  EXPECT_EQ(ChangedAreas(before, after), std::vector<Rect>({{0, 0, 320, 200}}));
}

}  // namespace
