#include "host/core/speed_stretch.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using host::SpeedStretch;
using platform::Micros;

TEST(SpeedStretch, AtFullSpeedVirtualTimeIsTheSoundsOwn) {
  SpeedStretch s;
  EXPECT_EQ(s.At(0), 0);
  EXPECT_EQ(s.At(123456789), 123456789);
}

TEST(SpeedStretch, ASlowerSpeedStretchesWhatComesAfterItsMoment) {
  // A tone from 1 s to 1.2 s of virtual time, its length on the sound's clock, with the speed
  // set at 1 s: from 25% to 100%, and the clamps.
  struct Case {
    int percent;
    std::int64_t length;
  };
  for (const Case c : {Case{100, 200000}, Case{75, 266666}, Case{50, 400000}, Case{25, 800000},
                       Case{0, 20000000}, Case{150, 200000}}) {
    SpeedStretch s;
    s.SetSpeed(1000000, c.percent);
    EXPECT_EQ(s.At(1000000), 1000000) << c.percent << "%: the moment itself does not move";
    EXPECT_EQ(s.At(1200000) - s.At(1000000), c.length) << c.percent << "%";
  }
}

TEST(SpeedStretch, EachChangeCarriesOnFromWhereTheOldSpeedLeftOff) {
  SpeedStretch s;
  s.SetSpeed(1000000, 50);  // 1 s at full speed
  s.SetSpeed(2000000, 25);  // then 1 s at half: 2 s
  EXPECT_EQ(s.At(2000000), 3000000);
  s.SetSpeed(2500000, 100);  // then 0.5 s at a quarter: 2 s
  EXPECT_EQ(s.At(2500000), 5000000);
  EXPECT_EQ(s.At(2600000), 5100000);
  EXPECT_EQ(s.Speed(), 100);
}

}  // namespace
