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

TEST(VideoClock, SampleKStandsForKOver48000Seconds) {
  EXPECT_EQ(host::video::SamplesBefore(0), 0u);
  EXPECT_EQ(host::video::SamplesBefore(1), 1u);
  EXPECT_EQ(host::video::SamplesBefore(1000000), 48000u);
  EXPECT_EQ(host::video::SamplesBefore(1000001), 48001u);
  // An hour of virtual time does not overflow.
  EXPECT_EQ(host::video::SamplesBefore(3600000000u), 172800000u);
}

}  // namespace
