#include "host/window/speaker_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace host::window {

namespace {
// A burst after a long stall is cut to this much; the clock check then moves the mapping.
constexpr std::uint64_t kMostAtOnce = SpeakerOutput::kRate / 10;
// Sound libraries under SDL (ALSA above all) print their own complaints while SDL tries one
// after the other; the player gets the one line that sums them up instead.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

float SpeakerOutput::Amplitude(int volume) {
  // Loudness follows the square of the setting closely enough; 40 gives a square wave at
  // -22 dB, about as loud as ordinary music, and 100 stays clear of clipping.
  const float v = static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f;
  return 0.5f * v * v;
}

void SpeakerOutput::SetVolume(int volume) { sound_.SetAmplitude(Amplitude(volume)); }

std::unique_ptr<SpeakerOutput> SpeakerOutput::Open(int volume, platform::Micros from,
                                                   std::string& error) {
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kDeviceSamples;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  std::unique_ptr<SpeakerOutput> out(
      new SpeakerOutput(device, have.samples, Amplitude(volume), from));
  SDL_PauseAudioDevice(device, 0);
  return out;
}

// Opened after the start (unmuted), the stream's first sample stands where `from` is on the
// device's clock, so that nothing before it is rendered as silence to catch up.
SpeakerOutput::SpeakerOutput(SDL_AudioDeviceID device, int deviceSamples, float amplitude,
                             platform::Micros from)
    : device_(device),
      deviceSamples_(deviceSamples),
      clock_(kRate, kTargetQueue, kLowQueue, kHighQueue),
      sound_(amplitude, kRate, from == 0 ? 0 : clock_.SynthTime(from)) {}

SpeakerOutput::~SpeakerOutput() {
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::int64_t SpeakerOutput::Change(platform::Micros t, double hz) {
  platform::Micros at = clock_.SynthTime(t);
  // Just after the mapping moved back in a silence, a change can stand for a moment already
  // rendered: it would sound late and cut the tone it starts short. The mapping moves on to the
  // next sample instead, taking the changes after it along, so that the tone keeps its length.
  const platform::Micros next = sound_.FirstOpenMoment();
  std::int64_t moved = 0;
  if (at < next) {
    moved = static_cast<std::int64_t>(next - at);
    clock_.MoveLater(moved);
    at = next;
  }
  sound_.Change(at, hz);
  sounding_ = hz > 0.0;
  lastChangeSample_ = sound_.SamplesUpTo(at);
  return moved;
}

std::int64_t SpeakerOutput::Feed(platform::Micros now) {
  // Counted from the stream's first sample, which is the clock's own unless opened late.
  const std::uint64_t horizon = sound_.SamplesUpTo(clock_.SynthTime(now));
  const auto samples = sound_.UpTo(clock_.SynthTime(now), kMostAtOnce);
  if (!samples.empty()) {
    SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size_bytes()));
  }
  const bool quiet = !sounding_ && sound_.Rendered() > lastChangeSample_;
  const auto queued = static_cast<std::int64_t>(SDL_GetQueuedAudioSize(device_) / sizeof(float));
  const std::int64_t shift = clock_.ShiftMicros();
  clock_.Check(
      queued + static_cast<std::int64_t>(horizon) - static_cast<std::int64_t>(sound_.Rendered()),
      quiet);
  return clock_.ShiftMicros() - shift;
}

double SpeakerOutput::LatencyMillis() const {
  const double queued = static_cast<double>(SDL_GetQueuedAudioSize(device_) / sizeof(float));
  return (queued + deviceSamples_) * 1000.0 / kRate;
}

}  // namespace host::window
