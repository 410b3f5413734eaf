#pragma once

#include <cstdint>

#include "platform/types.h"

namespace host {

// Virtual time as the sound hears it at a speed below 100%: from the moment a speed is set on, a
// virtual microsecond lasts 100 / speed microseconds of the sound's own clock, so that tones keep
// their pitch, which the sound's sample rate makes, and last longer in proportion. The window's
// sound device and the page's speaker both go by it.
class SpeedStretch {
 public:
  // From virtual time t on, at `percent` of the sound clock's pace (1 to 100): where t falls
  // stays where the old speed put it, so that nothing jumps.
  void SetSpeed(platform::Micros t, int percent);
  // Where virtual time t falls on the sound's clock: t itself until a speed is set.
  std::int64_t At(platform::Micros t) const;
  int Speed() const { return percent_; }

 private:
  platform::Micros virtualAt_ = 0;
  std::int64_t stretchedAt_ = 0;
  int percent_ = 100;
};

}  // namespace host
