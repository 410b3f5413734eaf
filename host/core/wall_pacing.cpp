/*
 * Converts between virtual and wall time in proportion to the distance from one anchor. Start and
 * SetSpeed set that anchor, and Catch moves it when the machine lags too far; SleepFor and Reached
 * both end in Catch.
 */
#include "host/core/wall_pacing.h"

#include <utility>

namespace host {

WallPacing::WallPacing(WallClock wall, platform::Micros maxLag)
    : wall_(std::move(wall)), maxLag_(maxLag) {}

void WallPacing::Start(platform::Micros t) {
  virtualAt_ = t;
  wallAt_ = wall_();
}

void WallPacing::SetSpeed(platform::Micros t, int percent) {
  // The anchor moves to t where the old speed put it, so that nothing jumps.
  wallAt_ = WallOf(t);
  virtualAt_ = t;
  percent_ = percent < 1 ? 1 : percent > 100 ? 100 : percent;
}

std::uint64_t WallPacing::WallOf(platform::Micros t) const {
  const auto p = static_cast<std::uint64_t>(percent_);
  // Times are unsigned, so each side of the anchor subtracts the smaller from the larger. At 50
  // percent, 1000 past the anchor is 2000 of the wall's.
  if (t >= virtualAt_) return wallAt_ + (t - virtualAt_) * 100 / p;
  const std::uint64_t before = (virtualAt_ - t) * 100 / p;
  return before < wallAt_ ? wallAt_ - before : 0;
}

platform::Micros WallPacing::VirtualOf(std::uint64_t wall) const {
  const auto p = static_cast<std::uint64_t>(percent_);
  if (wall >= wallAt_) return virtualAt_ + (wall - wallAt_) * p / 100;
  const std::uint64_t before = (wallAt_ - wall) * p / 100;
  return before < virtualAt_ ? virtualAt_ - before : 0;
}

platform::Micros WallPacing::Catch(platform::Micros t, std::uint64_t wallNow) {
  const platform::Micros reached = VirtualOf(wallNow);
  // With t = 1000, reached = 1500 and a maxLag_ of 200, 500 is given up and the anchor moves to t
  // at wallNow.
  if (reached <= t || reached - t <= maxLag_) return reached;
  givenUp_ += reached - t;
  virtualAt_ = t;
  wallAt_ = wallNow;
  return t;
}

std::uint64_t WallPacing::SleepFor(platform::Micros t) {
  const std::uint64_t wallNow = wall_();
  const std::uint64_t due = WallOf(t);
  if (due > wallNow) return due - wallNow;
  // Called for its effect on the anchor alone: a machine that is late does not sleep.
  Catch(t, wallNow);
  return 0;
}

platform::Micros WallPacing::Reached(platform::Micros t) { return Catch(t, wall_()); }

}  // namespace host
