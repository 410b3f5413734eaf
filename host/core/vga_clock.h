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

}  // namespace host
