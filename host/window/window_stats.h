#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/types.h"

namespace host::window {

// What scripts/bench-window.sh measures, written when BOUNCE_WINDOW_STATS names a file: every
// present, key and speaker change with its wall-clock time, every move of the sound's mapping
// onto the device's clock, and a summary of the run. Without the variable it writes nothing.
class WindowStats {
 public:
  WindowStats();
  ~WindowStats();
  WindowStats(const WindowStats&) = delete;
  WindowStats& operator=(const WindowStats&) = delete;

  // The run begins: the display path chosen and the steady clock's time.
  void Start(const char* display, std::uint64_t wallNow);
  void Latched() { ++framesLatched_; }
  // How far the virtual clock was ahead of the wall at a pacer call.
  void Ahead(std::uint64_t micros);
  void Presented(platform::Micros frameAt, std::uint64_t took);
  void Key(platform::Micros at, std::uint8_t code);
  void Speaker(platform::Micros t, double hz, double latencyMillis);
  // The sound's mapping onto the device's clock moved at virtual time t.
  void SoundMoved(platform::Micros t, std::int64_t micros);
  void Summary(std::uint64_t wallNow, std::uint64_t timeGivenUp);

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t wallStart_ = 0;
  std::uint64_t framesLatched_ = 0;
  std::uint64_t framesPresented_ = 0;
  std::uint64_t mostLead_ = 0;
};

}  // namespace host::window
