#pragma once

#include <cstdint>

#include "platform/types.h"

namespace host {

// Recordings of a run, --video's and the page's alike, take one picture per VGA frame:
// 25,175,000 dots a second, 800 x 449 dots a frame.
inline constexpr std::int64_t kFramesPerSecondNum = 125875;  // 25175000 / 200
inline constexpr std::int64_t kFramesPerSecondDen = 1796;    // 359200 / 200

// Virtual time at which VGA frame n begins (rounded up to the microsecond).
platform::Micros FrameStart(std::uint64_t n);
// The number of VGA frames that have begun before virtual time t, on the clock's whole
// microseconds.
std::uint64_t FramesBegunBefore(platform::Micros t);

// Their sound is at 48 kHz.
inline constexpr int kSoundRate = 48000;
// The number of sound samples whose moments lie before t: sample k stands for k / 48000 s.
std::uint64_t SamplesBefore(platform::Micros t);

}  // namespace host
