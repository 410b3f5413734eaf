#pragma once

#include <cstdint>

#include "host/core/speed_stretch.h"
#include "platform/types.h"

namespace host::window {

// Maps the speaker's virtual time onto the sound device's sample clock at a fixed latency. The
// device's crystal and the wall clock drift apart slowly, and a stalled process lets the queue
// run dry; the mapping is moved to put the queue back on its target, but while a tone sounds only
// to save it from running dry, so that tone lengths stay exact. At a speed below 100% a virtual
// microsecond stands for 100 / speed of the device's: tones last longer and keep their pitch,
// which the device's own rate makes.
class AudioClock {
 public:
  AudioClock(int sampleRate, int targetQueue, int lowQueue, int highQueue);

  // Where the synthesiser stands for virtual time t (the same microsecond scale, shifted).
  platform::Micros SynthTime(platform::Micros t) const;
  // The sample that stands for virtual time `now`: everything before it may be rendered.
  std::uint64_t Horizon(platform::Micros now) const;
  // After queueing: how much sound the device has yet to play up to the horizon (its queue,
  // less what was rendered past the horizon, plus what is due and not yet rendered), and
  // whether the speaker is silent with nothing pending, so that a shift can't be heard.
  void Check(std::int64_t ahead, bool quiet);
  // Maps virtual time that much later on the device's clock from now on.
  void MoveLater(std::int64_t micros) { shift_ += micros; }
  // From virtual time t on, at `percent` of the device's pace (1 to 100).
  void SetSpeed(platform::Micros t, int percent) { stretch_.SetSpeed(t, percent); }

  std::int64_t ShiftMicros() const { return shift_; }
  int TargetQueue() const { return target_; }

 private:
  int rate_;
  int target_;
  int low_;
  int high_;
  std::int64_t shift_;
  SpeedStretch stretch_;
};

}  // namespace host::window
