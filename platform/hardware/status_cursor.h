#pragma once

#include <cstdint>

#include "platform/hardware/crt_timing.h"
#include "platform/types.h"

namespace platform {

// Input status register 1 as a walk along the raster: a frame falls into 802 stretches in which
// the register reads the same (the visible part and the blank of each of the 400 lines, then the
// blank lines before, during and after the vertical sync). Reads move forward in time, so the
// cursor steps from one stretch to the next with a multiplication where a fresh look-up would
// need several divisions.
class StatusCursor {
 public:
  StatusCursor() { Seek(0); }

  // The register at time t, which must not lie before the last time asked about.
  std::uint8_t At(Micros t) {
    while (t >= end_) {
      if (t - end_ > kSeekBeyond) {
        Seek(t);
        break;
      }
      Next();
    }
    return value_;
  }
  // The first microsecond at which the register reads differently from the last answer.
  Micros End() const { return end_; }

 private:
  static constexpr Micros kSeekBeyond = 256;
  static constexpr std::uint32_t kStretches = 802;
  static constexpr std::uint32_t kLastLineBlank = 2 * crt::kVisibleLines - 1;  // 799

  static constexpr std::uint32_t StartDot(std::uint32_t k) {
    if (k <= kLastLineBlank) return (k / 2) * crt::kDotsPerLine + (k % 2 ? crt::kVisibleDots : 0);
    if (k == kLastLineBlank + 1) return crt::kRetraceFirstLine * crt::kDotsPerLine;
    if (k == kLastLineBlank + 2) return crt::kRetraceEndLine * crt::kDotsPerLine;
    return static_cast<std::uint32_t>(crt::kDotsPerFrame);
  }
  static constexpr std::uint8_t ValueOf(std::uint32_t k) {
    if (k < kLastLineBlank) return k % 2 ? crt::kDisplayDisabled : 0;
    if (k == kLastLineBlank + 1) return crt::kDisplayDisabled | crt::kVerticalRetrace;
    return crt::kDisplayDisabled;
  }
  // The first microsecond of a dot of the current frame: frameMicros_ + ceil((rem + dot·1000) /
  // 25175), where the frame's start in thousandths of a dot is frameMicros_·25175 + rem.
  Micros TimeOfFrameDot(std::uint32_t dot) const {
    return frameMicros_ + (frameRemainder_ + std::uint64_t{dot} * 1000 + crt::kDotClockKHz - 1) /
                              crt::kDotClockKHz;
  }
  void EnterFrame(std::uint64_t frame) {
    frame_ = frame;
    const std::uint64_t milliDots = frame * crt::kDotsPerFrame * 1000;
    frameMicros_ = milliDots / crt::kDotClockKHz;
    frameRemainder_ = milliDots % crt::kDotClockKHz;
  }
  void Enter(std::uint32_t k) {
    k_ = k;
    value_ = ValueOf(k);
    end_ = TimeOfFrameDot(StartDot(k + 1));
  }
  void Next() {
    if (k_ + 1 == kStretches) {
      EnterFrame(frame_ + 1);
      Enter(0);
    } else {
      Enter(k_ + 1);
    }
  }
  void Seek(Micros t) {
    const std::uint64_t dots = crt::DotsAt(t);
    EnterFrame(dots / crt::kDotsPerFrame);
    const auto inFrame = static_cast<std::uint32_t>(dots % crt::kDotsPerFrame);
    const std::uint32_t line = inFrame / crt::kDotsPerLine;
    std::uint32_t k = kLastLineBlank + 2;
    if (line < crt::kVisibleLines) {
      k = 2 * line + (inFrame % crt::kDotsPerLine >= crt::kVisibleDots ? 1 : 0);
    } else if (line < crt::kRetraceFirstLine) {
      k = kLastLineBlank;
    } else if (line < crt::kRetraceEndLine) {
      k = kLastLineBlank + 1;
    }
    Enter(k);
  }

  std::uint64_t frame_ = 0;
  Micros frameMicros_ = 0;
  std::uint64_t frameRemainder_ = 0;
  std::uint32_t k_ = 0;
  std::uint8_t value_ = 0;
  Micros end_ = 0;
};

}  // namespace platform
