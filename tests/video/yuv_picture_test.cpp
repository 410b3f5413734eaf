/*
 * Checks the conversion from RGB to packed studio-range values, then whole pictures drawn from
 * frames. One sequence of frames goes both into a picture kept from frame to frame and into a new
 * one for each frame, and their three planes must match byte for byte. What the kept picture holds
 * depends on the frames before, so the order of the steps is part of the test.
 */
#include "host/video/yuv_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/machine.h"

namespace {

using host::Frame;
using host::video::YuvPicture;

TEST(Bt709, GivesTheStudioRangeValuesOfThePrimaries) {
  struct Case {
    std::uint8_t rgb[3];
    int y, cb, cr;
  };
  for (const Case& c : {
           Case{{0, 0, 0}, 16, 128, 128},
           Case{{255, 255, 255}, 235, 128, 128},
           Case{{255, 0, 0}, 63, 102, 240},
           Case{{0, 255, 0}, 173, 42, 26},
           Case{{0, 0, 255}, 32, 240, 118},
       }) {
    // Y is in the lowest byte, Cb in the next and Cr in the third: pure red gives 63, 102 and 240,
    // packed as 0xF0663F.
    const std::uint32_t v = host::video::Bt709(c.rgb);
    EXPECT_EQ(static_cast<int>(v & 0xFF), c.y);
    EXPECT_EQ(static_cast<int>((v >> 8) & 0xFF), c.cb);
    EXPECT_EQ(static_cast<int>((v >> 16) & 0xFF), c.cr);
  }
}

void ExpectSamePlanes(const YuvPicture& a, const YuvPicture& b, int step) {
  const std::size_t luma = static_cast<std::size_t>(a.Width()) * a.Height();
  EXPECT_EQ(std::memcmp(a.Luma(), b.Luma(), luma), 0) << "step " << step;
  EXPECT_EQ(std::memcmp(a.Cb(), b.Cb(), luma / 4), 0) << "step " << step;
  EXPECT_EQ(std::memcmp(a.Cr(), b.Cr(), luma / 4), 0) << "step " << step;
}

// Drawing only what changed gives the picture that drawing everything gives.
TEST(YuvPicture, RedrawingTheChangesEqualsDrawingAfresh) {
  Frame frame;
  frame.mode = platform::Machine::kMode13;
  std::mt19937 random(3);
  for (auto& p : frame.pixels) p = static_cast<std::uint8_t>(random() % 64);
  for (auto& c : frame.colors)
    c = {static_cast<std::uint8_t>(random() % 64), static_cast<std::uint8_t>(random() % 64),
         static_cast<std::uint8_t>(random() % 64)};
  std::vector<Frame> steps;
  steps.push_back(frame);
  // A ball drawn at an odd place, so that its seams and colour samples are shared.
  for (int y = 0; y < 15; ++y) std::memset(&frame.pixels[(101 + y) * 320 + 77], 200, 15);
  steps.push_back(frame);
  frame.pixels[0] = 201;
  frame.pixels[63999] = 202;
  steps.push_back(frame);
  // No pixel changes its number here, so a comparison of pixels alone would miss this step.
  for (auto& c : frame.colors) c[0] = static_cast<std::uint8_t>(c[0] / 2);
  steps.push_back(frame);
  // From here on only the mode changes, away and back, with pixels and colours left as they were.
  frame.mode = platform::Machine::kTextMode;
  steps.push_back(frame);
  frame.mode = platform::Machine::kMode13;
  steps.push_back(frame);

  for (const host::VideoSize size : {host::VideoSize{960, 720}, {1000, 750}}) {
    YuvPicture kept(size);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      kept.Draw(steps[i]);
      YuvPicture fresh(size);
      fresh.Draw(steps[i]);
      ExpectSamePlanes(kept, fresh, static_cast<int>(i));
    }
  }
}

TEST(YuvPicture, TextModeIsBlack) {
  // The mode keeps its default; the pixels and colours would give white if they were drawn.
  Frame frame;
  frame.pixels.fill(5);
  frame.colors.fill({63, 63, 63});
  YuvPicture picture({320, 240});
  picture.Draw(frame);
  for (int i = 0; i < 320 * 240; ++i) ASSERT_EQ(picture.Luma()[i], 16) << i;
  for (int i = 0; i < 160 * 120; ++i) ASSERT_EQ(picture.Cb()[i], 128) << i;
}

}  // namespace
