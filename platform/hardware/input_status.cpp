#include "platform/hardware/input_status.h"

namespace platform {

void StatusCursor::Seek(Micros t) {
  const std::uint64_t dots = crt::DotsAt(t);
  EnterFrame(dots / crt::kDotsPerFrame);
  const auto inFrame = static_cast<std::uint32_t>(dots % crt::kDotsPerFrame);
  const std::uint32_t line = inFrame / crt::kDotsPerLine;
  std::uint32_t k = kRetrace + 1;
  if (line < crt::kVisibleLines) {
    k = 2 * line + (inFrame % crt::kDotsPerLine >= crt::kVisibleDots ? 1 : 0);
  } else if (line < crt::kRetraceFirstLine) {
    k = kLastLineBlank;
  } else if (line < crt::kRetraceEndLine) {
    k = kRetrace;
  }
  Enter(k);
}

Micros StatusCursor::FirstWith(Micros t, std::uint8_t mask, bool set) {
  At(t);
  // Nothing in a frame before its retrace has bit 3 set, so a wait for bit 3 alone goes there at
  // once instead of through the 800 stretches of the lines.
  const bool retraceOnly = set && (mask & crt::kDisplayDisabled) == 0;
  Micros at = t;
  while (((value_ & mask) != 0) != set) {
    if (retraceOnly && k_ < kRetrace) {
      Enter(kRetrace);
    } else {
      Next();
    }
    at = Start();
  }
  return at;
}

InputStatus::Read InputStatus::Wait(Micros t, std::uint8_t mask, bool whileSet) {
  const Read first = ReadAt(t);
  if (((first.value & mask) != 0) != whileSet) return first;
  // The reads in between all continue the loop; the one that ends it differs from them, so it
  // is no repeat and takes its microsecond.
  const Micros last = walk_.FirstWith(first.next, mask, !whileSet);
  last_ = walk_.At(last);
  runAt_ = last + 1;
  return {last_, runAt_};
}

}  // namespace platform
