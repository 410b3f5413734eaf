#include "host/window/audio_clock.h"

#include "host/core/speaker_stream.h"

namespace host::window {

AudioClock::AudioClock(int sampleRate, int targetQueue, int lowQueue, int highQueue)
    : rate_(sampleRate),
      target_(targetQueue),
      low_(lowQueue),
      high_(highQueue),
      shift_(std::int64_t{targetQueue} * 1000000 / sampleRate) {}

std::int64_t AudioClock::Stretched(platform::Micros t) const {
  const std::int64_t since = static_cast<std::int64_t>(t) - static_cast<std::int64_t>(virtualAt_);
  return stretchedAt_ + since * 100 / percent_;
}

void AudioClock::SetSpeed(platform::Micros t, int percent) {
  stretchedAt_ = Stretched(t);
  virtualAt_ = t;
  percent_ = percent < 1 ? 1 : percent > 100 ? 100 : percent;
}

platform::Micros AudioClock::SynthTime(platform::Micros t) const {
  const std::int64_t s = Stretched(t) + shift_;
  return s > 0 ? static_cast<platform::Micros>(s) : 0;
}

std::uint64_t AudioClock::Horizon(platform::Micros now) const {
  return SamplesIn(SynthTime(now), rate_);
}

void AudioClock::Check(std::int64_t ahead, bool quiet) {
  const std::int64_t q = ahead;
  if (q < low_) {
    shift_ += (target_ - q) * 1000000 / rate_;
  } else if (quiet && q > high_) {
    shift_ -= (q - target_) * 1000000 / rate_;
  }
}

}  // namespace host::window
