#include "host/core/speaker_stream.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace host {

namespace {

constexpr std::uint64_t kMicrosPerSecond = 1000000;
// Samples are made this many at a time: for a 16-bit stream, floats converted in the cache.
constexpr std::size_t kPiece = 2048;
constexpr float kFullScale = 32767.0f;

// A level from -1 to 1 in 16 bits, rounded half away from zero as lround rounds: truncated, and
// then away from zero when the part cut off is a half or more (the subtraction is exact).
std::int16_t Pcm(float v) {
  const float x = v * kFullScale;
  int i = static_cast<int>(x);
  const float cut = x - static_cast<float>(i);
  i += static_cast<int>(cut >= 0.5f) - static_cast<int>(cut <= -0.5f);
  return static_cast<std::int16_t>(i);
}

// The least level that 16 bits do not round to 0; a silent cone below it is at rest for them.
float PcmRestLevel() {
  float level = 0.5f / kFullScale;
  while (Pcm(level) != 0) level = std::nextafter(level, 0.0f);
  while (Pcm(level) == 0) level = std::nextafter(level, 1.0f);
  return level;
}

}  // namespace

std::uint64_t SamplesIn(platform::Micros span, int rate) {
  // In whole seconds and the rest, so that no product overflows however long the run.
  const auto r = static_cast<std::uint64_t>(rate);
  return span / kMicrosPerSecond * r + span % kMicrosPerSecond * r / kMicrosPerSecond;
}

void ConvertToPcm(const float* in, std::size_t n, std::int16_t* out) {
  // The clamp in a loop of its own: GCC turns each loop into vector instructions, but not the
  // two in one.
  constexpr std::size_t kClamped = 256;
  float clamped[kClamped];
  for (std::size_t done = 0; done < n; done += kClamped) {
    const std::size_t piece = std::min(kClamped, n - done);
    for (std::size_t i = 0; i < piece; ++i) clamped[i] = std::clamp(in[done + i], -1.0f, 1.0f);
    for (std::size_t i = 0; i < piece; ++i) out[done + i] = Pcm(clamped[i]);
  }
}

template <typename Sample>
SpeakerStream<Sample>::SpeakerStream(float amplitude, int rate, platform::Micros origin)
    : rate_(rate),
      origin_(origin),
      synth_(rate, amplitude, std::is_same_v<Sample, std::int16_t> ? PcmRestLevel() : 0.0f) {}

template <typename Sample>
void SpeakerStream<Sample>::Change(platform::Micros t, double hz) {
  synth_.Push(t > origin_ ? t - origin_ : 0, hz);
}

template <typename Sample>
std::uint64_t SpeakerStream<Sample>::SamplesUpTo(platform::Micros t) const {
  return t > origin_ ? SamplesIn(t - origin_, rate_) : 0;
}

template <typename Sample>
platform::Micros SpeakerStream<Sample>::FirstOpenMoment() const {
  const std::uint64_t n = Rendered();
  const auto r = static_cast<std::uint64_t>(rate_);
  return origin_ + n / r * kMicrosPerSecond + (n % r * kMicrosPerSecond + r - 1) / r;
}

template <typename Sample>
std::span<const Sample> SpeakerStream<Sample>::UpTo(platform::Micros t, std::size_t most) {
  return Render(t, most, false).sound;
}

template <typename Sample>
typename SpeakerStream<Sample>::Stretch SpeakerStream<Sample>::NextStretch(platform::Micros t,
                                                                           std::size_t most) {
  return Render(t, most, true);
}

template <typename Sample>
typename SpeakerStream<Sample>::Stretch SpeakerStream<Sample>::Render(platform::Micros t,
                                                                      std::size_t most,
                                                                      bool restApart) {
  const std::uint64_t due = SamplesUpTo(t);
  if (due <= Rendered()) return {};
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(due - Rendered(), most));
  if (samples_.size() < n) samples_.resize(n);
  std::size_t done = 0;
  while (done < n) {
    // Most of a run is the speaker at rest: zeros, with nothing to make or convert.
    const auto rest =
        static_cast<std::size_t>(std::min<std::uint64_t>(synth_.RestAhead(), n - done));
    if (rest > 0) {
      if (restApart && done > 0) break;
      synth_.Skip(rest);
      if (restApart) return {{}, rest};
      std::fill_n(samples_.data() + done, rest, Sample{0});
      done += rest;
      continue;
    }
    // Fewer than a piece where the cone comes to rest.
    const std::size_t piece = std::min(kPiece, n - done);
    if constexpr (std::is_same_v<Sample, float>) {
      done += synth_.Render(samples_.data() + done, piece);
    } else {
      floats_.resize(kPiece);
      const std::size_t made = synth_.Render(floats_.data(), piece);
      ConvertToPcm(floats_.data(), made, samples_.data() + done);
      done += made;
    }
  }
  return {{samples_.data(), done}, 0};
}

template class SpeakerStream<float>;
template class SpeakerStream<std::int16_t>;

}  // namespace host
