#include "host/window/pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::window::PresentClock;

// Runs 70.086 Hz frames for a second against a display of `hz`, presenting whenever the clock
// allows, and gives the wall times of the presents.
std::vector<std::uint64_t> Presents(int hz, std::uint64_t presentTakes) {
  PresentClock clock(hz);
  std::vector<std::uint64_t> shown;
  std::uint64_t frame = 0;
  std::uint64_t shownFrame = ~0ull;
  for (std::uint64_t t = 0; t < 1000000; t += 1000) {
    frame = t * 70086 / 1000000000;
    if (frame != shownFrame && clock.Due(t)) {
      shown.push_back(t);
      clock.Presented(t, t + presentTakes);
      shownFrame = frame;
    }
  }
  return shown;
}

TEST(PresentClock, ASixtyHertzDisplayGetsOnePictureARefresh) {
  for (const int hz : {60, 0}) {
    const auto shown = Presents(hz, 200);
    EXPECT_NEAR(static_cast<double>(shown.size()), 60.0, 1.0) << hz;
    for (std::size_t i = 1; i < shown.size(); ++i) {
      EXPECT_GE(shown[i] - shown[i - 1], 14000u) << "two pictures within one refresh";
    }
  }
}

TEST(PresentClock, AFastDisplayGetsEveryFrame) {
  for (const int hz : {75, 120, 144}) EXPECT_EQ(Presents(hz, 200).size(), 71u) << hz;
}

TEST(PresentClock, APresentThatWaitsForTheRefreshSetsTheBeat) {
  PresentClock clock(60);
  // The driver held the call until the refresh at 20000.
  clock.Presented(15000, 20000);
  EXPECT_FALSE(clock.Due(33000));
  EXPECT_TRUE(clock.Due(35000)) << "in time for the refresh at 36667";
}

}  // namespace
