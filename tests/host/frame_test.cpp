/*
 * Checks how a frame copies the picture, colours and mode of a machine at one moment, and how that
 * copy becomes RGB bytes, at its own size or scaled to a window. The fixture sets up a mode 13h
 * machine that shows one pixel of colour 1 at (0, 0) and one of colour 2 at (1, 1). The tests
 * latch it, then alter the machine or the frame and look at the result. The last test compares
 * frames by what the monitor would show.
 */
#include "host/core/frame.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/machine.h"

namespace {

using host::Frame;

class FrameTest : public ::testing::Test {
 protected:
  FrameTest() {
    m_.SetVideoMode(platform::Machine::kMode13);
    // DAC components have six bits, 0 to 63, so these values take in the top, the middle and the
    // lowest step of the range.
    m_.Dac().SetRegister(1, {63, 32, 0});
    m_.Dac().SetRegister(2, {1, 16, 62});
    m_.DisplayWindow()[0] = 1;
    // Offset 321 is 320 + 1: the second pixel of the second row.
    m_.DisplayWindow()[321] = 2;
    // Past the 320 x 200 picture: the window's last bytes are never shown.
    m_.DisplayWindow()[64000] = 1;
  }

  std::array<std::uint8_t, 3> RgbAt(const std::vector<std::uint8_t>& rgb, int x, int y) {
    // Three bytes a pixel, row after row: (1, 1) starts at byte 3 * 321 = 963.
    const std::size_t at = 3 * static_cast<std::size_t>(x + host::kFrameWidth * y);
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
  }

  platform::Machine m_;
};

TEST_F(FrameTest, LatchKeepsThePictureAndColoursOfItsMomentAndCounts) {
  Frame frame;
  frame.Latch(1234, m_);
  // The machine changes after the latch, so the old values expected below prove that the frame
  // holds copies. Only the second latch picks the new ones up.
  m_.DisplayWindow()[0] = 2;
  m_.Dac().SetRegister(1, {0, 0, 0});
  EXPECT_EQ(frame.at, 1234u);
  EXPECT_EQ(frame.serial, 1u);
  EXPECT_EQ(frame.mode, platform::Machine::kMode13);
  EXPECT_EQ(frame.pixels[0], 1);
  EXPECT_EQ(frame.pixels[321], 2);
  EXPECT_EQ(frame.colors[1], (platform::VgaDac::Rgb{63, 32, 0}));
  frame.Latch(5678, m_);
  EXPECT_EQ(frame.serial, 2u);
  EXPECT_EQ(frame.pixels[0], 2);
  EXPECT_EQ(frame.colors[1], (platform::VgaDac::Rgb{0, 0, 0}));
}

TEST_F(FrameTest, RgbSpreadsTheSixBitComponentsOverTheWholeByte) {
  Frame frame;
  frame.Latch(0, m_);
  const std::vector<std::uint8_t> rgb = frame.Rgb();
  ASSERT_EQ(rgb.size(), 320u * 200u * 3u);
  // The top two bits of a component are repeated below it, so that 63 reaches 255: 32 gives 128 +
  // 2 = 130, and 62 gives 248 + 3 = 251.
  EXPECT_EQ(RgbAt(rgb, 0, 0), (std::array<std::uint8_t, 3>{255, 130, 0}));
  EXPECT_EQ(RgbAt(rgb, 1, 1), (std::array<std::uint8_t, 3>{4, 65, 251}));
  EXPECT_EQ(RgbAt(rgb, 319, 199), (std::array<std::uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(frame.ShownColors()[1], (std::array<std::uint8_t, 3>{255, 130, 0}));
  EXPECT_EQ(frame.ShownColors()[2], (std::array<std::uint8_t, 3>{4, 65, 251}));
}

TEST_F(FrameTest, AnyOtherModeThanMode13hShowsBlack) {
  Frame frame;
  frame.Latch(0, m_);
  // The pixels and colours latched in mode 13h stay in the frame, so the black comes from the mode
  // alone.
  frame.mode = platform::Machine::kTextMode;
  const std::vector<std::uint8_t> rgb = frame.Rgb();
  EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 0), static_cast<long>(rgb.size()));
  EXPECT_EQ(frame.ShownColors(), host::RgbColors{});
}

TEST_F(FrameTest, ScaledItIsWhatTheWindowShowsSharpAtAnySize) {
  Frame frame;
  frame.Latch(0, m_);
  // At four times across and 4.8 down (1280 x 960): pixel (0, 0) fills 4 x 4 and a fifth row in
  // part; (1, 1) starts at (4, 4.8), so its first row is mixed.
  const std::vector<std::uint8_t> rgb = frame.ScaledRgb(1280, 960);
  ASSERT_EQ(rgb.size(), 1280u * 960u * 3u);
  auto at = [&](int x, int y) {
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * 1280 + static_cast<std::size_t>(x));
    return std::array<std::uint8_t, 3>{rgb[i], rgb[i + 1], rgb[i + 2]};
  };
  const std::array<std::uint8_t, 3> orange{255, 130, 0}, blue{4, 65, 251}, black{0, 0, 0};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(at(x, y), orange) << x << "," << y;
  }
  EXPECT_EQ(at(4, 0), black);
  EXPECT_EQ(at(5, 6), blue);
  // Source row 1 covers 4.8 to 9.6 of the output, so rows 5 to 8 lie wholly in it; (7, 8) is the
  // last corner that must be pure blue.
  EXPECT_EQ(at(7, 8), blue);
  // Output row 4 spans 4.0 to 5.0: 0.8 of it is the black above, 0.2 the blue below.
  EXPECT_NE(at(5, 4), blue) << "the row across the seam is a mix";
  EXPECT_NE(at(5, 4), black);
  // At the frame's own size it is the frame.
  EXPECT_EQ(frame.ScaledRgb(320, 200), frame.Rgb());
}

// What a recording may skip as already shown: only a frame the monitor shows alike.
TEST_F(FrameTest, LooksTheSameWhenTheMonitorShowsTheSame) {
  Frame base;
  base.Latch(0, m_);
  struct Case {
    const char* what;
    std::function<void(Frame&, Frame&)> change;
    bool same;
  };
  const Case cases[] = {
      {"a later latch of the same picture", [](Frame&, Frame& b) { b.at += 14268; }, true},
      {"a pixel changed", [](Frame&, Frame& b) { b.pixels[63999] = 7; }, false},
      {"a colour changed that no pixel uses",
       [](Frame&, Frame& b) {
         // Colour 200 is on no pixel, yet the frames count as different: the colours are compared
         // whole, without a look at which are in use.
         b.colors[200] = {1, 1, 1};
       },
       false},
      {"both outside mode 13h with other pixels and colours",
       [](Frame& a, Frame& b) {
         a.mode = b.mode = platform::Machine::kTextMode;
         b.pixels[0] = 9;
         b.colors[1] = {0, 0, 0};
       },
       true},
      {"one outside mode 13h", [](Frame&, Frame& b) { b.mode = platform::Machine::kTextMode; },
       false},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case, since the change may alter both frames.
    Frame a = base, b = base;
    c.change(a, b);
    EXPECT_EQ(a.LooksTheSame(b), c.same) << c.what;
    // The answer must not depend on which frame is asked.
    EXPECT_EQ(b.LooksTheSame(a), c.same) << c.what;
  }
}

}  // namespace
