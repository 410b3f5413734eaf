#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/machine.h"
#include "platform/types.h"

namespace host::window {

class SpeakerOutput;

// What scripts/bench-window.sh measures, written when BOUNCE_WINDOW_STATS names a file: every
// present, key and speaker change with its wall-clock time, every move of the sound's mapping
// onto the device's clock, and a summary of the run. Without the variable it writes nothing.
// It hears the machine's frames, keys and tones as a listener of its own; the front end tells
// it only what the machine does not see.
class WindowStats : public platform::MachineListener {
 public:
  WindowStats();
  ~WindowStats() override;
  WindowStats(const WindowStats&) = delete;
  WindowStats& operator=(const WindowStats&) = delete;

  // The run begins: the display path chosen, the steady clock's time, and where the front end
  // keeps the sound device whose queue a tone waits in (empty without sound, or once closed).
  void Start(const char* display, std::uint64_t wallNow,
             const std::unique_ptr<SpeakerOutput>& speaker);
  // How far the virtual clock was ahead of the wall at a pacer call.
  void Ahead(std::uint64_t micros);
  void Presented(platform::Micros frameAt, std::uint64_t took);
  // The sound's mapping onto the device's clock moved at virtual time t.
  void SoundMoved(platform::Micros t, std::int64_t micros);
  void Summary(std::uint64_t wallNow, std::uint64_t timeGivenUp);

  void OnRetraceStart(platform::Micros, const platform::Machine&) override { ++framesLatched_; }
  // A key as it reaches port 60h.
  void OnKey(platform::Micros t, std::uint8_t code) override;
  // Heard after the sound device has taken the change, so that its queue is the tone's wait.
  void OnSpeaker(platform::Micros t, double hz) override;

 private:
  std::FILE* file_ = nullptr;
  const std::unique_ptr<SpeakerOutput>* speaker_ = nullptr;
  std::uint64_t wallStart_ = 0;
  std::uint64_t framesLatched_ = 0;
  std::uint64_t framesPresented_ = 0;
  std::uint64_t mostLead_ = 0;
};

}  // namespace host::window
