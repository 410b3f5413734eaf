/*
 * Renders queued pitch changes as a square wave. Push turns each time into a sample position, and
 * both Render forms draw on Next, which applies the changes that are due before it computes a
 * sample. Sample count and phase carry over, so successive calls continue one stream.
 */
#include "platform/audio/speaker_synth.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Correction around a unit step at fractional position t (in samples per period dt).
float PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    // At the edge itself t is 0 and the result -1, which brings the wave's 1 to 0, midway between
    // its levels.
    return static_cast<float>(t + t - t * t - 1.0);
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return static_cast<float>(t * t + t + t + 1.0);
  }
  return 0.0f;
}
}  // namespace

SpeakerSynth::SpeakerSynth(int sampleRate, float amplitude)
    : rate_(sampleRate), amplitude_(amplitude) {}

void SpeakerSynth::Push(Micros t, double hz) {
  changes_.push_back({static_cast<double>(t) * rate_ / 1e6, hz});
}

float SpeakerSynth::Next() {
  while (!changes_.empty() && changes_.front().atSample <= static_cast<double>(sample_)) {
    const double hz = changes_.front().hz;
    // Only a tone after silence starts a fresh period; a change of pitch keeps the phase.
    if (hz_ == 0.0 && hz > 0.0) phase_ = 0.0;
    hz_ = hz;
    changes_.pop_front();
  }
  ++sample_;
  if (hz_ <= 0.0 || hz_ >= rate_ / 2.0) {
    // A silent speaker relaxes instead of snapping back, which would click.
    level_ *= 0.995f;
    return level_;
  }
  const double dt = hz_ / rate_;
  float v = phase_ < 0.5 ? 1.0f : -1.0f;
  v += PolyBlep(phase_, dt);
  v -= PolyBlep(std::fmod(phase_ + 0.5, 1.0), dt);
  phase_ += dt;
  if (phase_ >= 1.0) phase_ -= 1.0;
  level_ = v * amplitude_;
  return level_;
}

void SpeakerSynth::Render(float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = Next();
}

void SpeakerSynth::Render(std::int16_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float v = std::clamp(Next(), -1.0f, 1.0f);
    out[i] = static_cast<std::int16_t>(std::lround(v * 32767.0f));
  }
}

}  // namespace platform
