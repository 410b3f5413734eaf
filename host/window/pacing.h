#pragma once

#include <cstdint>

#include "platform/types.h"

namespace host::window {

// Microseconds of the steady clock: the wall time that the classes below are given.
std::uint64_t WallMicros();

// Holds the virtual clock to the wall clock. Wall time here is microseconds of a steady clock.
// The machine may run behind the wall (a slow start, a stalled window) and then catches up at
// full speed; past `maxLag` it gives the time up instead, so that the game slows for a moment
// rather than racing through a burst of frames.
class WallPacing {
 public:
  explicit WallPacing(platform::Micros maxLag) : maxLag_(maxLag) {}

  void Start(platform::Micros virtualNow, std::uint64_t wallNow);
  // How long to sleep so that the wall clock reaches virtual time t.
  std::uint64_t SleepFor(platform::Micros t, std::uint64_t wallNow);
  // The wall time that stands for virtual time t.
  std::uint64_t WallOf(platform::Micros t) const { return t + shift_; }
  std::uint64_t TimeGivenUp() const { return givenUp_; }

 private:
  platform::Micros maxLag_;
  std::uint64_t shift_ = 0;  // wall time minus virtual time
  std::uint64_t givenUp_ = 0;
};

// When the next picture may go to the screen. A display slower than the VGA's 70 Hz sees the
// newest frame at each of its refreshes; a faster one gets every frame as it comes.
class PresentClock {
 public:
  // Refresh rate in Hz; 0 when the display does not say, taken as 60.
  explicit PresentClock(int refreshHz);

  bool Due(std::uint64_t wallNow) const { return wallNow + kEarly >= next_; }
  // A picture went out at `began` and the call returned at `ended`. A call that waited means
  // the driver synchronises to the display's refresh, which then sets the beat.
  void Presented(std::uint64_t began, std::uint64_t ended);
  std::uint64_t Period() const { return period_; }

 private:
  // Slack for the sleep between pacer calls, so that a present is not pushed a whole call late.
  static constexpr std::uint64_t kEarly = 1000;
  static constexpr std::uint64_t kWaited = 1500;
  std::uint64_t period_;
  std::uint64_t next_ = 0;
};

}  // namespace host::window
