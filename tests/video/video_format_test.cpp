#include "host/video/video_format.h"

#include <gtest/gtest.h>

#include "platform/hardware/crt_timing.h"

namespace {

TEST(VideoClock, FramesBeginWhereTheRasterBeginsThem) {
  namespace crt = platform::crt;
  for (std::uint64_t n = 0; n < 300000; n += 7) {
    const platform::Micros start = crt::TimeOfDot(n * crt::kDotsPerFrame);
    ASSERT_EQ(host::video::FrameStart(n), start) << n;
    ASSERT_EQ(host::video::FramesBegunBefore(start), n) << n;
    ASSERT_EQ(host::video::FramesBegunBefore(start + 1), n + 1) << n;
    // A frame's retrace starts inside it.
    ASSERT_EQ(host::video::FramesBegunBefore(crt::RetraceStartOfFrame(n)), n + 1) << n;
  }
}

TEST(KeepingPace, TheSizeOfferedHasFewerPixelsAsTheEncodersAreSlower) {
  using host::VideoSize;
  struct Case {
    VideoSize size;
    double framesPerSecond;
    VideoSize keeps;
  };
  const double vga = host::video::kFramesPerSecond;
  const Case cases[] = {
      // Half the rate wants a bit less than half the pixels: a fifth is kept to spare.
      {{4096, 3072}, vga / 2, {2624, 1968}},
      {{1920, 1440}, vga / 2, {1216, 912}},
      // Fast enough with the fifth to spare: the size itself.
      {{1920, 1440}, vga * 1.2, {1920, 1440}},
      // A size off the steps of 64 is never offered larger than it was.
      {{1000, 750}, vga * 5, {960, 720}},
      // Nothing written yet, or next to nothing: the least size there is.
      {{4096, 3072}, 0.0, {320, 240}},
      {{960, 720}, 1.0, {320, 240}},
      {{320, 240}, vga / 10, {320, 240}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.width) + " at " + std::to_string(c.framesPerSecond));
    const VideoSize keeps = host::video::SizeThatKeepsPace(c.size, c.framesPerSecond);
    EXPECT_EQ(keeps, c.keeps) << keeps.width << "x" << keeps.height;
    std::string error;
    VideoSize parsed;
    EXPECT_TRUE(host::ParseVideoSize(
        std::to_string(keeps.width) + "x" + std::to_string(keeps.height), parsed, error))
        << "a size --video-size takes: " << error;
  }
}

}  // namespace
