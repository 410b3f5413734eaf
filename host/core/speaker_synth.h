#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/types.h"

namespace host {

// Turns the speaker's on/off/pitch changes into PCM: a square wave whose edges are band-limited
// (polyBLEP), so that a 1000 Hz beep carries no audible aliasing at 48 kHz. It renders a stretch
// between two changes at a time: a held tone is one tight loop, and a speaker at rest is a fill.
class SpeakerSynth {
 public:
  // A silent speaker's cone relaxes towards rest; once its level is below `restBelow` it is
  // taken as at rest, 0. With 0 the level is followed all the way down, as a float device hears
  // it; a 16-bit stream passes the least level that it does not round to 0.
  SpeakerSynth(int sampleRate, float amplitude, float restBelow = 0.0f);

  // Changes arrive in time order; t in microseconds from the start of the stream.
  void Push(platform::Micros t, double hz);
  // The next n samples; sample k of the stream stands for time k / sampleRate.
  void Render(float* out, std::size_t n);
  std::uint64_t SamplesRendered() const { return sample_; }
  // How many of the next samples are 0, the cone at rest until a change sounds it again (the
  // maximum: no change to come); a stream may write them itself and Skip them here.
  std::uint64_t RestAhead() const;
  void Skip(std::uint64_t n) { sample_ += n; }

 private:
  struct Change {
    double atSample;
    double hz;
  };
  // Takes the changes whose moment the next sample has reached.
  void TakeDueChanges();
  void RenderTone(float* out, std::size_t n);
  void RenderRest(float* out, std::size_t n);

  int rate_;
  float amplitude_;
  float restBelow_;
  std::deque<Change> changes_;
  std::uint64_t sample_ = 0;
  double hz_ = 0.0;
  double phase_ = 0.0;  // 0..1, high in the first half
  float level_ = 0.0f;  // eases towards the speaker cone's rest position when silent
};

}  // namespace host
