#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/types.h"

namespace platform {

// Turns the speaker's on/off/pitch changes into PCM: a square wave whose edges are band-limited
// (polyBLEP), so that a 1000 Hz beep carries no audible aliasing at 48 kHz.
class SpeakerSynth {
 public:
  SpeakerSynth(int sampleRate, float amplitude);

  // Changes arrive in time order.
  void Push(Micros t, double hz);
  // The next n samples; sample k of the stream stands for time k / sampleRate.
  void Render(float* out, std::size_t n);
  void Render(std::int16_t* out, std::size_t n);
  std::uint64_t SamplesRendered() const { return sample_; }
  void SetAmplitude(float amplitude) { amplitude_ = amplitude; }

 private:
  struct Change {
    double atSample;
    double hz;
  };
  float Next();

  int rate_;
  float amplitude_;
  std::deque<Change> changes_;
  std::uint64_t sample_ = 0;
  double hz_ = 0.0;
  double phase_ = 0.0;  // 0..1, high in the first half
  float level_ = 0.0f;  // eases towards the speaker cone's rest position when silent
};

}  // namespace platform
