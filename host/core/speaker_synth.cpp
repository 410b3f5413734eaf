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
    if (hz_ == 0.0 && hz > 0.0) {
      phase_ = 0.0;
      fromRest_ = 0;
    } else if (hz != hz_) {
      fromRest_ = kNotFromRest;
    }
    hz_ = hz;
    changes_.pop_front();
  }
}

std::uint64_t SpeakerSynth::RestAhead() const {
  // A cone at -0 is at rest too, but a float device hears its sign.
  if (level_ != 0.0f || std::signbit(level_)) return 0;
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

std::size_t SpeakerSynth::Render(float* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    TakeDueChanges();
    std::size_t span = n - done;
    if (!changes_.empty()) {
      // The next change is taken at the first sample at or after its moment, which lies ahead:
      // those before it were just taken.
      const auto next = static_cast<std::uint64_t>(std::ceil(changes_.front().atSample));
      span = static_cast<std::size_t>(std::min<std::uint64_t>(span, next - sample_));
    }
    // Above half the rate a tone cannot be sampled at all; the cone rests as in a silence.
    std::size_t made = span;
    if (hz_ > 0.0 && hz_ < rate_ / 2.0) {
      RenderTone(out + done, span);
    } else {
      made = RenderRest(out + done, span);
    }
    done += made;
    sample_ += made;
    if (made < span) break;
  }
  return done;
}

void SpeakerSynth::RenderTone(float* out, std::size_t n) {
  if (n == 0) return;
  if (fromRest_ == kNotFromRest) {
    MakeTone(out, nullptr, n);
  } else {
    ToneStart& start = KeptStart(hz_);
    std::size_t done = 0;
    if (fromRest_ < start.levels.size()) {
      const auto at = static_cast<std::size_t>(fromRest_);
      done = std::min(n, start.levels.size() - at);
      std::copy_n(start.levels.data() + at, done, out);
      phase_ = start.phases[at + done - 1];
    }
    // Made on from the phase reached, and kept while the start is still short of its length.
    const std::size_t keep = fromRest_ + done == start.levels.size()
                                 ? std::min(n - done, kKeptSamples - start.levels.size())
                                 : 0;
    if (keep > 0) {
      const std::size_t from = start.levels.size();
      start.levels.resize(from + keep);
      start.phases.resize(from + keep);
      MakeTone(start.levels.data() + from, start.phases.data() + from, keep);
      std::copy_n(start.levels.data() + from, keep, out + done);
      done += keep;
    }
    if (done < n) MakeTone(out + done, nullptr, n - done);
    fromRest_ += n;
  }
  level_ = out[n - 1];
}

SpeakerSynth::ToneStart& SpeakerSynth::KeptStart(double hz) {
  std::size_t i = 0;
  while (i + 1 < kept_.size() && kept_[i].hz != hz) ++i;
  if (kept_[i].hz != hz) kept_[i] = ToneStart{hz, {}, {}};
  // The pitch used last goes first; the one longest unused is the one given up.
  std::rotate(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(i),
              kept_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  return kept_[0];
}

void SpeakerSynth::MakeTone(float* out, double* phases, std::size_t n) {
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
    if (phases != nullptr) phases[i] = phase;
  }
  phase_ = phase;
}

std::size_t SpeakerSynth::RenderRest(float* out, std::size_t n) {
  float level = level_;
  std::size_t i = 0;
  for (; i < n; ++i) {
    const float next = level * kRelax;
    // At the smallest level that the multiplication no longer lowers: what is left of the
    // stretch is that level throughout.
    if (next == level) break;
    if (std::fabs(next) < restBelow_) {
      // At rest from this sample on.
      level_ = 0.0f;
      return i;
    }
    level = next;
    out[i] = level;
  }
  std::fill(out + i, out + n, level);
  level_ = level;
  return n;
}

}  // namespace host
