/*
 * Checks how the clock maps virtual microseconds to the device's stream, in microseconds
 * (SynthTime) and in samples (Horizon). The mapping is state: Check and MoveLater shift it and
 * SetSpeed changes its slope from a given moment on, so each call affects the results after it.
 */
#include "host/window/audio_clock.h"

#include <gtest/gtest.h>

namespace {

using host::window::AudioClock;

constexpr int kRate = 48000;
constexpr int kTarget = 576;  // 12 ms
constexpr int kLow = 96;
constexpr int kHigh = 1056;

TEST(AudioClock, StartsOneTargetQueueAhead) {
  AudioClock c(kRate, kTarget, kLow, kHigh);
  // 576 samples at 48000 a second last 12000 microseconds; one second on, the horizon is 48000 +
  // 576 = 48576.
  EXPECT_EQ(c.SynthTime(0), 12000u);
  EXPECT_EQ(c.Horizon(0), 576u);
  EXPECT_EQ(c.Horizon(1000000), 48576u);
}

TEST(AudioClock, MovesOnlyWhenTheQueueLeavesItsBand) {
  struct Case {
    const char* what;
    std::int64_t ahead;
    bool quiet;
    std::int64_t horizonMoves;  // in samples
  };
  for (const Case c : {
           Case{"inside the band", 400, true, 0},
           Case{"inside the band, sounding", 1000, false, 0},
           Case{"running dry, quiet", 40, true, kTarget - 40},
           Case{"running dry in a tone: a gap beats a stall", 0, false, kTarget},
           Case{"overfull, quiet: back to the target", 2000, true, kTarget - 2000},
           Case{"overfull in a tone: the tone keeps its length", 2000, false, 0},
       }) {
    AudioClock clock(kRate, kTarget, kLow, kHigh);
    const auto before = static_cast<std::int64_t>(clock.Horizon(5000000));
    clock.Check(c.ahead, c.quiet);
    const auto after = static_cast<std::int64_t>(clock.Horizon(5000000));
    // A shift of 536 samples is 11166.67 microseconds, no whole number, so one sample of rounding
    // is allowed.
    EXPECT_NEAR(static_cast<double>(after - before), static_cast<double>(c.horizonMoves), 1.0)
        << c.what;
  }
}

TEST(AudioClock, NeverMapsBeforeTheStartOfTheStream) {
  AudioClock clock(kRate, kTarget, kLow, kHigh);
  // This asks for a move of 576 - 100000 samples, far more than the 576 the clock starts ahead.
  clock.Check(100000, true);
  EXPECT_EQ(clock.SynthTime(0), 0u);
  EXPECT_EQ(clock.Horizon(0), 0u);
}

TEST(AudioClock, AtHalfSpeedAVirtualSecondTakesTwoOfTheDevicesFromTheChangeOn) {
  AudioClock c(kRate, kTarget, kLow, kHigh);
  c.SetSpeed(1000000, 50);
  EXPECT_EQ(c.Horizon(1000000), 48576u) << "nothing before the change moves";
  EXPECT_EQ(c.Horizon(2000000), 48576u + 96000u);
  // The queue's moves stay in the device's own time.
  c.MoveLater(1000);
  // 12000 + 1000000 + 2 x 1000000 + 1000: the move itself is not doubled.
  EXPECT_EQ(c.SynthTime(2000000), 3013000u);
  c.SetSpeed(2000000, 100);
  EXPECT_EQ(c.SynthTime(3000000), 4013000u);
}

}  // namespace
