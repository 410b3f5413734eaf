#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

// Raster timing of the VGA's 400-line modes (13h, and text mode 03h, which share it): a 25.175 MHz
// dot clock, 800 dots a line, 449 lines a frame, 70.086 frames a second. The first frame begins
// at t = 0. These closed forms answer any moment on their own; the input-status device walks
// the raster faster (input_status.h), and the tests take these forms as the truth it must match.
namespace crt {

inline constexpr std::uint64_t kDotClockKHz = 25175;  // dots per millisecond
inline constexpr std::uint32_t kDotsPerLine = 800;
inline constexpr std::uint32_t kVisibleDots = 640;
inline constexpr std::uint32_t kLinesPerFrame = 449;
inline constexpr std::uint32_t kVisibleLines = 400;
inline constexpr std::uint32_t kRetraceFirstLine = 412;
inline constexpr std::uint32_t kRetraceEndLine = 414;  // first line after the sync pulse
inline constexpr std::uint64_t kDotsPerFrame = std::uint64_t{kDotsPerLine} * kLinesPerFrame;

// Input status register 1 (port 3DAh) bits.
inline constexpr std::uint8_t kDisplayDisabled = 0x01;
inline constexpr std::uint8_t kVerticalRetrace = 0x08;

// Dot count reached at time t.
constexpr std::uint64_t DotsAt(Micros t) { return t * kDotClockKHz / 1000; }

// First microsecond at which the dot count is at least `dots`.
constexpr Micros TimeOfDot(std::uint64_t dots) {
  return (dots * 1000 + kDotClockKHz - 1) / kDotClockKHz;
}

constexpr std::uint8_t StatusAtDot(std::uint64_t dots) {
  const std::uint64_t inFrame = dots % kDotsPerFrame;
  const std::uint32_t line = static_cast<std::uint32_t>(inFrame / kDotsPerLine);
  const std::uint32_t x = static_cast<std::uint32_t>(inFrame % kDotsPerLine);
  std::uint8_t status = 0;
  if (line >= kVisibleLines || x >= kVisibleDots) status |= kDisplayDisabled;
  if (line >= kRetraceFirstLine && line < kRetraceEndLine) status |= kVerticalRetrace;
  return status;
}

constexpr std::uint8_t StatusAt(Micros t) { return StatusAtDot(DotsAt(t)); }

// The first dot after `dots` at which the status register reads differently.
constexpr std::uint64_t NextStatusChangeDot(std::uint64_t dots) {
  const std::uint64_t frameStart = dots - dots % kDotsPerFrame;
  const std::uint64_t inFrame = dots - frameStart;
  const std::uint32_t line = static_cast<std::uint32_t>(inFrame / kDotsPerLine);
  const std::uint32_t x = static_cast<std::uint32_t>(inFrame % kDotsPerLine);
  auto at = [&](std::uint32_t l, std::uint32_t px) {
    return frameStart + std::uint64_t{l} * kDotsPerLine + px;
  };
  if (line < kVisibleLines) {
    if (x < kVisibleDots) return at(line, kVisibleDots);
    if (line + 1 < kVisibleLines) return at(line + 1, 0);
    return at(kRetraceFirstLine, 0);
  }
  if (line < kRetraceFirstLine) return at(kRetraceFirstLine, 0);
  if (line < kRetraceEndLine) return at(kRetraceEndLine, 0);
  return frameStart + kDotsPerFrame;
}

// The first microsecond after t at which the status register reads differently than at t.
constexpr Micros NextStatusChange(Micros t) {
  const Micros next = TimeOfDot(NextStatusChangeDot(DotsAt(t)));
  return next > t ? next : t + 1;
}

// Start of the vertical retrace of frame n.
constexpr Micros RetraceStartOfFrame(std::uint64_t frame) {
  return TimeOfDot(frame * kDotsPerFrame + std::uint64_t{kRetraceFirstLine} * kDotsPerLine);
}

// The first retrace start at or after t.
constexpr Micros NextRetraceStart(Micros t) {
  std::uint64_t frame = DotsAt(t) / kDotsPerFrame;
  while (RetraceStartOfFrame(frame) < t) ++frame;
  return RetraceStartOfFrame(frame);
}

}  // namespace crt
}  // namespace platform
