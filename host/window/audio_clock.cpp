/*
 * Turns virtual time into a sample position by stretching it for the speed and adding a shift,
 * which Check moves when too little or too much sound is ahead.
 */
#include "host/window/audio_clock.h"

#include "host/core/speaker_stream.h"

namespace host::window {

AudioClock::AudioClock(int sampleRate, int targetQueue, int lowQueue, int highQueue)
    : rate_(sampleRate),
      target_(targetQueue),
      low_(lowQueue),
      high_(highQueue),
      shift_(std::int64_t{targetQueue} * 1000000 / sampleRate) {}

platform::Micros AudioClock::SynthTime(platform::Micros t) const {
  const std::int64_t s = stretch_.At(t) + shift_;
  return s > 0 ? static_cast<platform::Micros>(s) : 0;
}

std::uint64_t AudioClock::Horizon(platform::Micros now) const {
  return SamplesIn(SynthTime(now), rate_);
}

void AudioClock::Check(std::int64_t ahead, bool quiet) {
  const std::int64_t q = ahead;
  if (q < low_) {
    // At 48000 Hz, with a target of 2400 and 960 samples ahead, 1440 are lacking, so the shift
    // grows by 30000 microseconds.
    shift_ += (target_ - q) * 1000000 / rate_;
  } else if (quiet && q > high_) {
    shift_ -= (q - target_) * 1000000 / rate_;
  }
}

}  // namespace host::window
