#include "host/window/pacing.h"

#include <chrono>

namespace host::window {

std::uint64_t WallMicros() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

PresentClock::PresentClock(int refreshHz) {
  const int hz = refreshHz > 0 ? refreshHz : 60;
  // At 71 Hz and above every one of the VGA's 70.086 frames can be shown.
  period_ = hz > 70 ? 0 : 1000000u / static_cast<unsigned>(hz);
}

void PresentClock::Presented(std::uint64_t began, std::uint64_t ended) {
  if (period_ == 0) return;
  if (ended - began >= kWaited) {
    // Aim the next picture just before the refresh after the one just waited for.
    next_ = ended + period_ - 2 * kEarly;
    return;
  }
  next_ += period_;
  // After a pause nobody wants a quick run of pictures to catch up.
  if (next_ + period_ < ended) next_ = ended + period_;
}

}  // namespace host::window
