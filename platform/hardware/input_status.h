#pragma once

// Input status register 1 of the VGA's colour modes.
//
//   3DAh read   bit 0  display disabled: the horizontal blank of every line, and lines 400-448
//               bit 3  vertical retrace: lines 412 and 413
//               the other bits read 0 (no light pen, no diagnostic multiplexer)
//   3DAh write  feature control: ignored
//
// The raster's timing is crt_timing.h's. Left out: the reset of the attribute controller's
// address flip-flop that a real read also does, since nothing here models port 3C0h.

#include <cstdint>

#include "platform/hardware/crt_timing.h"
#include "platform/types.h"

namespace platform {

// The register as a walk along the raster: a frame falls into 802 stretches in which it reads
// the same (the visible part and the blank of each of the 400 lines, then the blank lines
// before, during and after the vertical sync). Reads move forward in time, so the cursor steps
// from one stretch to the next with a multiplication where crt_timing.h's closed forms would
// need several divisions for every look; the tests hold the cursor to those forms.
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

  // The first microsecond at or after t at which (register & mask) != 0 is `set`, with t as for
  // At. The register must be able to read so: a set bit needs bit 0 or 3 in the mask.
  Micros FirstWith(Micros t, std::uint8_t mask, bool set);

 private:
  static constexpr Micros kSeekBeyond = 256;
  static constexpr std::uint32_t kStretches = 802;
  static constexpr std::uint32_t kLastLineBlank = 2 * crt::kVisibleLines - 1;  // 799
  static constexpr std::uint32_t kRetrace = kLastLineBlank + 1;

  static constexpr std::uint32_t StartDot(std::uint32_t k) {
    if (k <= kLastLineBlank) return (k / 2) * crt::kDotsPerLine + (k % 2 ? crt::kVisibleDots : 0);
    if (k == kRetrace) return crt::kRetraceFirstLine * crt::kDotsPerLine;
    if (k == kRetrace + 1) return crt::kRetraceEndLine * crt::kDotsPerLine;
    return static_cast<std::uint32_t>(crt::kDotsPerFrame);
  }
  static constexpr std::uint8_t ValueOf(std::uint32_t k) {
    if (k < kLastLineBlank) return k % 2 ? crt::kDisplayDisabled : 0;
    if (k == kRetrace) return crt::kDisplayDisabled | crt::kVerticalRetrace;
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
  Micros Start() const { return TimeOfFrameDot(StartDot(k_)); }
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
  void Seek(Micros t);

  std::uint64_t frame_ = 0;
  Micros frameMicros_ = 0;
  std::uint64_t frameRemainder_ = 0;
  std::uint32_t k_ = 0;
  std::uint8_t value_ = 0;
  Micros end_ = 0;
};

// The device at port 3DAh. A program spends most of its time polling it, so a read that repeats
// the one before it, at the very microsecond that one ended, is taken as a wait loop: it stands
// for every read until the value changes. Nothing that costs no time can tell the difference.
// A loop that says what it waits for is answered in one step (Wait).
class InputStatus {
 public:
  static constexpr std::uint16_t kPort = 0x3DA;
  static constexpr std::uint8_t kDisplayDisabled = crt::kDisplayDisabled;
  static constexpr std::uint8_t kVerticalRetrace = crt::kVerticalRetrace;

  struct Read {
    std::uint8_t value;
    Micros next;  // when the read, or the run of reads it stands for, is over
  };

  // One read at time t, which must not lie before the last read.
  Read ReadAt(Micros t) {
    const std::uint8_t value = walk_.At(t);
    const Micros next = t == runAt_ && value == last_ ? walk_.End() : t + 1;
    runAt_ = next;
    last_ = value;
    return {value, next};
  }

  // The loop `in al, dx / test al, mask / jnz` (whileSet) or `jz` from time t on: its last read
  // and when the loop is over, exactly as its reads one by one would give. Only for a loop that
  // can end (WaitCanEnd).
  Read Wait(Micros t, std::uint8_t mask, bool whileSet);
  static constexpr bool WaitCanEnd(std::uint8_t mask, bool whileSet) {
    return whileSet || (mask & (kDisplayDisabled | kVerticalRetrace)) != 0;
  }

 private:
  StatusCursor walk_;
  Micros runAt_ = ~Micros{0};
  std::uint8_t last_ = 0;
};

}  // namespace platform
