#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/speaker_stream.h"
#include "host/window/audio_clock.h"

namespace host::window {

// The PC speaker through the sound device. Everything runs on the game's thread: the pacer hands
// the device each stretch of sound as the virtual clock passes it, through SDL's queue.
class SpeakerOutput {
 public:
  static constexpr int kRate = kSoundRate;
  // 15 ms queued and the device's own buffer of 5 ms: about 20 ms from speaker to device. A
  // whole number of milliseconds a buffer keeps drivers that time buffers in milliseconds
  // (SDL's disk writer among them) at the true rate.
  static constexpr int kDeviceSamples = 240;
  static constexpr int kTargetQueue = 720;
  static constexpr int kLowQueue = 96;
  static constexpr int kHighQueue = 720 + 300;

  // Opens the default sound device for the speaker from virtual time `from` on; null and a
  // reason when there is none.
  static std::unique_ptr<SpeakerOutput> Open(int volume, platform::Micros from, std::string& error);
  ~SpeakerOutput();
  SpeakerOutput(const SpeakerOutput&) = delete;
  SpeakerOutput& operator=(const SpeakerOutput&) = delete;

  // A change of the speaker at virtual time t; gives how far the mapping onto the device's clock
  // moved for it, in microseconds.
  std::int64_t Change(platform::Micros t, double hz);
  // Queues the sound up to virtual time `now`; gives how far the mapping onto the device's clock
  // then moved, in microseconds (later is positive).
  std::int64_t Feed(platform::Micros now);
  // From a speaker change to the device: what waits in the queue and in the device's buffer.
  double LatencyMillis() const;
  // Amplitude of a full square wave for a --volume from 0 to 100.
  static float Amplitude(int volume);
  // From the next sample rendered on; 0 is silence, with the device's clock kept.
  void SetVolume(int volume);
  // From virtual time t on, the speaker at `percent` of the PC's pace: tones last longer and
  // keep their pitch.
  void SetSpeed(platform::Micros t, int percent) { clock_.SetSpeed(t, percent); }

 private:
  SpeakerOutput(SDL_AudioDeviceID device, int deviceSamples, float amplitude,
                platform::Micros from);

  SDL_AudioDeviceID device_;
  int deviceSamples_;
  AudioClock clock_;
  FloatSpeakerStream sound_;
  bool sounding_ = false;
  std::uint64_t lastChangeSample_ = 0;
};

}  // namespace host::window
