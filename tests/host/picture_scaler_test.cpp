/*
 * Checks how an indexed picture is stretched onto an output of another size. FitPicture places a
 * 4:3 rectangle in the window, SharpAxis works out for one axis which source pixels each output
 * pixel shows, and Mix blends two colours where a seam falls inside an output pixel. PictureScaler
 * puts these together and redraws only what a changed source rectangle affects. The drawing tests
 * therefore look at the returned rectangle and also at the pixels that had to stay as they were.
 */
#include "host/core/picture_scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using host::AxisTap;
using host::FitPicture;
using host::Mix;
using host::PictureScaler;
using host::Rect;
using host::SharpAxis;

// The tighter side decides: in 1000 x 600 the height allows a width of 600 * 4 / 3 = 800, and the
// 200 left over make two borders of 100. An odd spare pixel goes to the far side, so 321 x 240
// starts at 0. An empty window gives an empty rectangle.
TEST(FitPicture, KeepsFourToThreeCentredWithBlackBorders) {
  struct Case {
    int w, h;
    Rect fit;
  };
  for (const Case& c : {Case{960, 720, {0, 0, 960, 720}}, Case{1000, 600, {100, 0, 800, 600}},
                        Case{640, 600, {0, 60, 640, 480}}, Case{1920, 1080, {240, 0, 1440, 1080}},
                        Case{321, 240, {0, 0, 320, 240}}, Case{0, 0, {}}}) {
    EXPECT_EQ(FitPicture(c.w, c.h), c.fit) << c.w << " x " << c.h;
  }
}

// At 960 / 320 = 3, output pixels 0 to 2 show source pixel 0, 3 to 5 show pixel 1, and so on. No
// seam falls inside an output pixel, so each weight is 0 and both ends of the tap are the same
// pixel.
TEST(SharpAxis, AWholeMultipleRepeatsEachPixelAndMixesNothing) {
  const auto taps = SharpAxis(320, 960);
  ASSERT_EQ(taps.size(), 960u);
  for (int i = 0; i < 960; ++i) {
    EXPECT_EQ(taps[i],
              (AxisTap{static_cast<std::uint16_t>(i / 3), static_cast<std::uint16_t>(i / 3), 0}))
        << i;
  }
}

// How much of the output each source pixel fills, in output pixels.
std::vector<double> Coverage(const std::vector<AxisTap>& taps, int source) {
  std::vector<double> cover(static_cast<std::size_t>(source), 0.0);
  // A tap's weight is the share of its second pixel in 256ths; the first gets the rest, so each
  // output pixel adds exactly 1 in total.
  for (const AxisTap& t : taps) {
    cover[t.first] += 1.0 - t.weight / 256.0;
    cover[t.second] += t.weight / 256.0;
  }
  return cover;
}

TEST(SharpAxis, UnevenStretchKeepsPixelsEvenAndMixesOnlyWhereTwoMeet) {
  struct Case {
    int source, destination;
  };
  // 200 lines on 240, 480 and 720 screen lines (the 4:3 stretch), and a shrink.
  for (const Case c :
       {Case{200, 240}, Case{200, 480}, Case{200, 720}, Case{320, 1440}, Case{320, 200}}) {
    const auto taps = SharpAxis(c.source, c.destination);
    ASSERT_EQ(static_cast<int>(taps.size()), c.destination);
    int mixed = 0;
    for (std::size_t i = 0; i < taps.size(); ++i) {
      // Both indices are used to read the source, so the second must stay inside it even at the
      // last output pixel.
      ASSERT_LT(taps[i].second, c.source);
      ASSERT_LE(taps[i].first, taps[i].second);
      if (i > 0) {
        ASSERT_GE(taps[i].first, taps[i - 1].first) << "taps run forward";
      }
      if (taps[i].weight != 0) {
        ++mixed;
        EXPECT_EQ(taps[i].second, taps[i].first + 1) << "only neighbours mix";
      }
    }
    const double ratio = static_cast<double>(c.destination) / c.source;
    if (ratio < 1.0) continue;  // a shrink keeps the pixel under each centre
    // Between n source pixels lie n - 1 seams, and each can fall inside one output pixel at most
    // when stretching.
    EXPECT_LE(mixed, c.source - 1) << "at most one mixed line per seam";
    const auto cover = Coverage(taps, c.source);
    for (int s = 0; s < c.source; ++s) {
      // Every source pixel should fill the same amount of output, for 200 lines on 240 that is
      // 1.2. The tolerance allows for weights that come only in steps of 1/256.
      EXPECT_NEAR(cover[s], ratio, 0.01) << c.source << " on " << c.destination << " pixel " << s;
    }
  }
}

// The weight is the second colour's share out of 256, so 255 does not quite reach it: 255 * 255 /
// 256 gives FEh. Fractions are dropped: at 64 a byte going from FFh to 0 becomes 191.25, thus BFh,
// and one going from 0 to FFh becomes 63.75, thus 3Fh. No carry may pass between neighbouring
// bytes.
TEST(Mix, BlendsEachByteOnItsOwn) {
  EXPECT_EQ(Mix(0x10203040u, 0x50607080u, 0), 0x10203040u);
  EXPECT_EQ(Mix(0x10203040u, 0x50607080u, 128), 0x30405060u);
  EXPECT_EQ(Mix(0x00000000u, 0xFFFFFFFFu, 255), 0xFEFEFEFEu);
  EXPECT_EQ(Mix(0xFF00FF00u, 0x00FF00FFu, 64), 0xBF3FBF3Fu);
}

class ScalerDraw : public ::testing::Test {
 protected:
  // Its four bytes differ, while every colour of this fixture repeats one byte, also after mixing,
  // so a drawn pixel can never be taken for an untouched one.
  static constexpr std::uint32_t kUntouched = 0xDEADBEEF;
  // Colour register n shows as 0x0n0n0n0n.
  ScalerDraw() {
    for (std::uint32_t i = 0; i < 256; ++i) colours[i] = i * 0x01010101u;
  }
  // Starts each time from a fresh canvas of kUntouched, so the result shows what this one call
  // wrote and nothing from an earlier one. The rows are packed, with the output width as the
  // pitch.
  std::vector<std::uint32_t> Draw(PictureScaler& s, const std::vector<std::uint8_t>& src,
                                  Rect changed, Rect& touched) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(s.OutputWidth() * s.OutputHeight()),
                                   kUntouched);
    touched =
        s.Draw(src.data(), colours, changed, out.data(), static_cast<std::size_t>(s.OutputWidth()));
    return out;
  }
  std::uint32_t colours[256];
};

TEST_F(ScalerDraw, WholeMultipleRepeatsPixelsAndRedrawsOnlyTheChangedBlock) {
  // 4 x 2 source on 8 x 4: every source pixel becomes a 2 x 2 block.
  const std::vector<std::uint8_t> src = {1, 2, 3, 4, 5, 6, 7, 8};
  PictureScaler s(4, 2);
  s.SetOutput(8, 4);
  Rect touched;
  auto out = Draw(s, src, {0, 0, 4, 2}, touched);
  EXPECT_EQ(touched, (Rect{0, 0, 8, 4}));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(out[y * 8 + x], colours[src[(y / 2) * 4 + x / 2]]) << x << "," << y;
  }
  // Column 2 of row 1 is src[6], which holds 7. Doubled, it covers columns 4 and 5 of rows 2 and
  // 3, and only those may be written.
  out = Draw(s, src, {2, 1, 1, 1}, touched);
  EXPECT_EQ(touched, (Rect{4, 2, 2, 2}));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 4 && x < 6 && y >= 2;
      EXPECT_EQ(out[y * 8 + x], inside ? colours[7] : kUntouched) << x << "," << y;
    }
  }
}

TEST_F(ScalerDraw, AStretchMixesTheSeamAndTheChangeReachesTheMixedLine) {
  // Two lines on three: the first pure, the middle half and half, the last pure.
  const std::vector<std::uint8_t> src = {0, 200};
  PictureScaler s(1, 2);
  s.SetOutput(1, 3);
  Rect touched;
  auto out = Draw(s, src, {0, 0, 1, 2}, touched);
  EXPECT_EQ(out[0], colours[0]);
  EXPECT_EQ(out[1], Mix(colours[0], colours[200], 128));
  EXPECT_EQ(out[2], colours[200]);
  out = Draw(s, src, {0, 1, 1, 1}, touched);
  EXPECT_EQ(touched, (Rect{0, 1, 1, 2})) << "the seam depends on both lines";
  EXPECT_EQ(out[0], kUntouched);
}

// The rectangle starts at 5,5 in a 2 x 2 source. It must be cut to the source before pixels are
// read, which leaves nothing to draw.
TEST_F(ScalerDraw, AChangeOutsideTheSourceDrawsNothing) {
  const std::vector<std::uint8_t> src(4, 9);
  PictureScaler s(2, 2);
  s.SetOutput(4, 4);
  Rect touched;
  const auto out = Draw(s, src, {5, 5, 3, 3}, touched);
  EXPECT_TRUE(touched.Empty());
  for (auto px : out) EXPECT_EQ(px, kUntouched);
}

}  // namespace
