#include "host/core/speaker_synth.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace host {

namespace {

// The silent cone's level falls by this much a sample: a snap back to rest would click.
constexpr float kRelax = 0.995f;

// Correction around a unit step at fractional position t (in samples per period dt), with
// 1 - dt passed in so that a tone's loop works it out once.
inline float PolyBlep(double t, double dt, double lastDt) {
  if (t < dt) {
    t /= dt;
    return static_cast<float>(t + t - t * t - 1.0);
  }
  if (t > lastDt) {
    t = (t - 1.0) / dt;
    return static_cast<float>(t * t + t + t + 1.0);
  }
  return 0.0f;
}

}  // namespace

SpeakerSynth::SpeakerSynth(int sampleRate, float amplitude, float restBelow)
    : rate_(sampleRate), amplitude_(amplitude), restBelow_(restBelow) {}

void SpeakerSynth::Push(platform::Micros t, double hz) {
  changes_.push_back({static_cast<double>(t) * rate_ / 1e6, hz});
}

void SpeakerSynth::TakeDueChanges() {
  while (!changes_.empty() && changes_.front().atSample <= static_cast<double>(sample_)) {
    const double hz = changes_.front().hz;
    if (hz_ == 0.0 && hz > 0.0) phase_ = 0.0;
    hz_ = hz;
    changes_.pop_front();
  }
}

std::uint64_t SpeakerSynth::RestAhead() const {
  if (level_ != 0.0f) return 0;
  // The changes that the next sample takes decide whether it sounds.
  double hz = hz_;
  auto next = changes_.begin();
  for (; next != changes_.end() && next->atSample <= static_cast<double>(sample_); ++next) {
    hz = next->hz;
  }
  if (hz > 0.0 && hz < rate_ / 2.0) return 0;
  if (next == changes_.end()) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(std::ceil(next->atSample)) - sample_;
}

void SpeakerSynth::Render(float* out, std::size_t n) {
  while (n > 0) {
    TakeDueChanges();
    std::size_t span = n;
    if (!changes_.empty()) {
      // The next change is taken at the first sample at or after its moment, which lies ahead:
      // those before it were just taken.
      const auto next = static_cast<std::uint64_t>(std::ceil(changes_.front().atSample));
      span = static_cast<std::size_t>(std::min<std::uint64_t>(n, next - sample_));
    }
    // Above half the rate a tone cannot be sampled at all; the cone rests as in a silence.
    if (hz_ > 0.0 && hz_ < rate_ / 2.0) {
      RenderTone(out, span);
    } else {
      RenderRest(out, span);
    }
    out += span;
    n -= span;
    sample_ += span;
  }
}

void SpeakerSynth::RenderTone(float* out, std::size_t n) {
  const double dt = hz_ / rate_;
  const double lastDt = 1.0 - dt;
  double phase = phase_;
  for (std::size_t i = 0; i < n; ++i) {
    float v = phase < 0.5 ? 1.0f : -1.0f;
    v += PolyBlep(phase, dt, lastDt);
    // The falling edge, half a period on; the phase stays below 1, so one step wraps it.
    double half = phase + 0.5;
    if (half >= 1.0) half -= 1.0;
    v -= PolyBlep(half, dt, lastDt);
    phase += dt;
    if (phase >= 1.0) phase -= 1.0;
    out[i] = v * amplitude_;
  }
  phase_ = phase;
  if (n > 0) level_ = out[n - 1];
}

void SpeakerSynth::RenderRest(float* out, std::size_t n) {
  float level = level_;
  std::size_t i = 0;
  for (; i < n; ++i) {
    const float next = level * kRelax;
    // At rest, or at the smallest level that the multiplication no longer lowers: what is left
    // of the stretch is that level throughout.
    if (next == level) break;
    if (std::fabs(next) < restBelow_) {
      level = 0.0f;
      break;
    }
    level = next;
    out[i] = level;
  }
  std::fill(out + i, out + n, level);
  level_ = level;
}

}  // namespace host
