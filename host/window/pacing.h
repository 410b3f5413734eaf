#pragma once

#include <cstdint>

namespace host::window {

// Microseconds of the steady clock: the window's wall time, for its pacing
// (host/core/wall_pacing.h) and the present clock below.
std::uint64_t WallMicros();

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
