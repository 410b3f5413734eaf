#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/types.h"

namespace host {

// Turns the speaker's on/off/pitch changes into PCM: a square wave whose edges are band-limited
// (polyBLEP), so that a 1000 Hz beep carries no audible aliasing at 48 kHz. It renders a stretch
// between two changes at a time: a held tone is one tight loop, a speaker at rest is a fill, and
// a tone started again at a pitch it started at before is a copy of the samples it made then.
class SpeakerSynth {
 public:
  // A silent speaker's cone relaxes towards rest; once its level is below `restBelow` it is
  // taken as at rest, 0. With 0 the level is followed all the way down, as a float device hears
  // it; a 16-bit stream passes the least level that it does not round to 0.
  SpeakerSynth(int sampleRate, float amplitude, float restBelow = 0.0f);

  // Changes arrive in time order; t in microseconds from the start of the stream.
  void Push(platform::Micros t, double hz);
  // The next samples, n of them or fewer where the cone comes to rest below `restBelow` (then
  // RestAhead counts the rest); sample k of the stream stands for time k / sampleRate.
  std::size_t Render(float* out, std::size_t n);
  std::uint64_t SamplesRendered() const { return sample_; }
  // From the next sample on: the window's volume keys.
  void SetAmplitude(float amplitude) { amplitude_ = amplitude; }
  // How many of the next samples are 0, the cone at rest until a change sounds it again (the
  // maximum: no change to come); a stream may write them itself and Skip them here.
  std::uint64_t RestAhead() const;
  void Skip(std::uint64_t n) { sample_ += n; }

 private:
  struct Change {
    double atSample;
    double hz;
  };
  // A tone from rest begins at phase 0, so its samples depend on its pitch alone: the first
  // kKeptSamples of the last kKeptTones pitches are kept, with the phase after each.
  static constexpr std::size_t kKeptSamples = 1 << 14;
  static constexpr std::size_t kKeptTones = 2;
  struct ToneStart {
    double hz = 0.0;
    std::vector<float> levels;
    std::vector<double> phases;
  };
  static constexpr std::uint64_t kNotFromRest = ~std::uint64_t{0};

  // Takes the changes whose moment the next sample has reached.
  void TakeDueChanges();
  void RenderTone(float* out, std::size_t n);
  // The samples of the tone from the phase on, and the phase after each when `phases` is given.
  void MakeTone(float* out, double* phases, std::size_t n);
  ToneStart& KeptStart(double hz);
  // Gives how many it made: fewer than n where the cone came to rest.
  std::size_t RenderRest(float* out, std::size_t n);

  int rate_;
  float amplitude_;
  float restBelow_;
  std::deque<Change> changes_;
  std::uint64_t sample_ = 0;
  double hz_ = 0.0;
  double phase_ = 0.0;  // 0..1, high in the first half
  float level_ = 0.0f;  // eases towards the speaker cone's rest position when silent
  // Samples since the tone began from rest at phase 0, if it did.
  std::uint64_t fromRest_ = kNotFromRest;
  std::array<ToneStart, kKeptTones> kept_;  // the most recent first
};

}  // namespace host
