#include "host/core/vga_clock.h"

namespace host {

platform::Micros FrameStart(std::uint64_t n) {
  // n * 1796 / 125875 s in microseconds, rounded up.
  const std::uint64_t num = n * kFramesPerSecondDen * 1000000;
  return (num + kFramesPerSecondNum - 1) / kFramesPerSecondNum;
}

std::uint64_t FramesBegunBefore(platform::Micros t) {
  // On the clock's whole microseconds: FrameStart(n) < t, that is n * 1796 / 125875 s <= t - 1.
  if (t == 0) return 0;
  return (t - 1) * kFramesPerSecondNum / (kFramesPerSecondDen * 1000000) + 1;
}

}  // namespace host
