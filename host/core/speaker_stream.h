#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "host/core/speaker_synth.h"
#include "platform/types.h"

namespace host {

// The rate of bounce's sound: the WAV, the videos, the window's device and the page's Record.
inline constexpr int kSoundRate = 48000;
// How loud a recording is (--wav, --video, the window's F10 and the page's Record): a full
// square wave at half scale.
inline constexpr float kRecordingAmplitude = 0.5f;

// The number of samples due by `span` microseconds into a stream at `rate`: sample k stands for
// the stretch from k / rate s to (k + 1) / rate s and is due once the whole of it has passed.
// Rounded down, every sample counted is final, since the speaker's changes come in time order,
// and a stream of d seconds holds d * rate samples, not one more that lies mostly after its end.
std::uint64_t SamplesIn(platform::Micros span, int rate);

// The speaker's changes as the samples of a recording or of a sound device, up to a virtual
// moment: 32-bit floats as a device takes them or 16-bit PCM as a file holds them. Sample 0 is
// at `origin`, where a recording starts. Every front end's sound goes through one of these, so
// that the WAV, the video, the window and the page hear the same samples at the same moments.
template <typename Sample>
class SpeakerStream {
 public:
  static constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

  // `rate` is samples a second of virtual time, and the rate that the pitch is made for.
  explicit SpeakerStream(float amplitude, int rate = kSoundRate, platform::Micros origin = 0);

  // The speaker sounds hz (0: silent) from virtual time t on. Changes come in time order; one
  // before the origin counts from the origin.
  void Change(platform::Micros t, double hz);
  // The samples due by virtual time t, from the origin on.
  std::uint64_t SamplesUpTo(platform::Micros t) const;
  std::uint64_t Rendered() const { return synth_.SamplesRendered(); }
  // From the next sample rendered on; 0 is silence.
  void SetAmplitude(float amplitude) { synth_.SetAmplitude(amplitude); }
  // The moment of the first sample not yet rendered, to the microsecond above: a change at or
  // after it falls on samples still to come, and so is heard at its own moment.
  platform::Micros FirstOpenMoment() const;

  // The samples due by t that were not handed out yet, at most `most` of them. The view is of a
  // buffer kept until the next call.
  std::span<const Sample> UpTo(platform::Micros t, std::size_t most = kAll);

  // The same for a writer that can leave silence out, as a sparse file does: the next stretch
  // of the samples due by t, at most `most` of them, either sound (which ends where the speaker
  // comes to rest) or the speaker at rest, zeros that are counted but not made.
  struct Stretch {
    std::span<const Sample> sound;
    std::uint64_t rest = 0;
    bool Empty() const { return sound.empty() && rest == 0; }
  };
  Stretch NextStretch(platform::Micros t, std::size_t most = kAll);

 private:
  Stretch Render(platform::Micros t, std::size_t most, bool restApart);

  int rate_;
  platform::Micros origin_;
  SpeakerSynth synth_;
  std::vector<Sample> samples_;
  std::vector<float> floats_;  // for 16-bit samples, a piece at a time before the conversion
};

using FloatSpeakerStream = SpeakerStream<float>;
using PcmSpeakerStream = SpeakerStream<std::int16_t>;

// 16-bit PCM of the floats, clamped to -1..1 and rounded half away from zero as lround does:
// a loop the compiler turns into vector instructions.
void ConvertToPcm(const float* in, std::size_t n, std::int16_t* out);

}  // namespace host
