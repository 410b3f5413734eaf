#include "host/core/wall_pacing.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using host::WallPacing;
using platform::Micros;

// A wall clock that the test moves by hand.
struct FakeWall {
  std::uint64_t now = 0;
  WallPacing Pacing(Micros maxLag) {
    return WallPacing([this] { return now; }, maxLag);
  }
};

TEST(WallPacing, SleepsUntilTheWallReachesTheVirtualTime) {
  FakeWall wall{1000000};
  WallPacing p = wall.Pacing(50000);
  p.Start(0);
  EXPECT_EQ(p.SleepFor(2000), 2000u);
  wall.now = 1001500;
  EXPECT_EQ(p.SleepFor(2000), 500u);
  wall.now = 1002000;
  EXPECT_EQ(p.SleepFor(2000), 0u);
  wall.now = 1002400;
  EXPECT_EQ(p.SleepFor(2000), 0u) << "behind: no sleep, the machine catches up";
  EXPECT_EQ(p.SleepFor(4000), 1600u) << "and the beat is unchanged";
}

TEST(WallPacing, ASmallLagIsCaughtUpAndALargeOneGivenUp) {
  struct Case {
    std::uint64_t lag;
    std::uint64_t sleepAfter;  // one interval later, with the wall clock where it was
    Micros reachedAfter;       // what the page's machine at 11000 may then run to
    std::uint64_t givenUp;
  };
  for (const Case c :
       {Case{30000, 0, 41000, 0}, Case{50000, 0, 61000, 0}, Case{80000, 2000, 11000, 80000}}) {
    // The window, which sleeps.
    FakeWall wall{5000};
    WallPacing p = wall.Pacing(50000);
    p.Start(1000);
    wall.now = 5000 + 10000 + c.lag;
    EXPECT_EQ(p.SleepFor(11000), 0u);
    EXPECT_EQ(p.SleepFor(13000), c.sleepAfter) << c.lag;
    EXPECT_EQ(p.TimeGivenUp(), c.givenUp) << c.lag;
    // The page, which is woken and runs the machine up to where the wall is.
    FakeWall frames{5000};
    WallPacing page = frames.Pacing(50000);
    page.Start(1000);
    frames.now = 5000 + 10000 + c.lag;
    EXPECT_EQ(page.Reached(11000), c.reachedAfter) << c.lag;
    EXPECT_EQ(page.TimeGivenUp(), c.givenUp) << c.lag;
  }
}

TEST(WallPacing, AMachineAheadOfTheWallWaitsForIt) {
  FakeWall frames{16000};
  WallPacing p = frames.Pacing(50000);
  p.Start(0);
  frames.now = 32000;
  EXPECT_EQ(p.Reached(20000), 16000u) << "not yet: the next frame";
  EXPECT_EQ(p.TimeGivenUp(), 0u);
}

TEST(WallPacing, StartedAgainAfterAPauseTheVirtualClockStoodStill) {
  FakeWall wall{1000};
  WallPacing p = wall.Pacing(50000);
  p.Start(0);
  wall.now = 21000;
  EXPECT_EQ(p.Reached(0), 20000u);
  // Paused at 20000 for ten seconds of the wall, which nobody wants caught up.
  wall.now = 10021000;
  p.Start(20000);
  EXPECT_EQ(p.Reached(20000), 20000u);
  wall.now = 10037000;
  EXPECT_EQ(p.Reached(20000), 36000u);
  EXPECT_EQ(p.TimeGivenUp(), 0u);
}

TEST(WallPacing, AKeysWallTimeStandsForItsVirtualMoment) {
  FakeWall wall{500000};
  WallPacing p = wall.Pacing(50000);
  p.Start(100000);
  EXPECT_EQ(p.WallOf(100000), 500000u);
  EXPECT_EQ(p.WallOf(130000), 530000u);
  EXPECT_EQ(p.VirtualOf(530000), 130000u);
  EXPECT_EQ(p.VirtualOf(450000), 50000u) << "a key from before the anchor";
  EXPECT_EQ(p.VirtualOf(300000), 0u) << "never before the run's start";
}

}  // namespace

namespace {

TEST(WallPacing, AtASpeedBelowFullAVirtualMicrosecondTakesLongerFromTheMomentItIsSet) {
  FakeWall wall{1000};
  WallPacing p = wall.Pacing(50000);
  p.Start(0);
  EXPECT_EQ(p.SleepFor(10000), 10000u);
  wall.now = 11000;
  p.SetSpeed(10000, 50);
  EXPECT_EQ(p.Speed(), 50);
  // What ran at full speed stays where it was; from 10000 on a microsecond takes two.
  EXPECT_EQ(p.WallOf(10000), 11000u);
  EXPECT_EQ(p.WallOf(12000), 15000u);
  EXPECT_EQ(p.SleepFor(12000), 4000u);
  EXPECT_EQ(p.VirtualOf(15000), 12000u);
  wall.now = 21000;
  EXPECT_EQ(p.Reached(12000), 15000u);
  // A quarter of the speed, and back: each change keeps the clocks where they meet.
  p.SetSpeed(15000, 25);
  EXPECT_EQ(p.WallOf(16000), 25000u);
  p.SetSpeed(16000, 100);
  EXPECT_EQ(p.WallOf(17000), 26000u);
  // A pause keeps the speed.
  wall.now = 90000;
  p.Start(17000);
  EXPECT_EQ(p.WallOf(18000), 91000u);
  p.SetSpeed(17000, 0);
  EXPECT_EQ(p.Speed(), 1) << "never stopped by a speed";
}

TEST(WallPacing, AtAQuarterOfTheSpeedALagIsStillGivenUpInVirtualTime) {
  FakeWall wall{0};
  WallPacing p = wall.Pacing(50000);
  p.Start(0);
  p.SetSpeed(0, 25);
  // 400 ms of the wall behind is 100 ms of virtual time: more than the 50 ms caught up.
  wall.now = 400000;
  EXPECT_EQ(p.SleepFor(0), 0u);
  EXPECT_EQ(p.TimeGivenUp(), 100000u);
  EXPECT_EQ(p.SleepFor(1000), 4000u);
}

}  // namespace
