/*
 * Maps virtual time to the sound's clock by scaling the distance from an anchor pair, which a
 * speed change moves.
 */
#include "host/core/speed_stretch.h"

namespace host {

void SpeedStretch::SetSpeed(platform::Micros t, int percent) {
  // At reads the old anchor and speed, so it runs before either is overwritten.
  stretchedAt_ = At(t);
  virtualAt_ = t;
  percent_ = percent < 1 ? 1 : percent > 100 ? 100 : percent;
}

std::int64_t SpeedStretch::At(platform::Micros t) const {
  const std::int64_t since = static_cast<std::int64_t>(t) - static_cast<std::int64_t>(virtualAt_);
  return stretchedAt_ + since * 100 / percent_;
}

}  // namespace host
