#include "platform/hardware/input_status.h"

namespace platform {

void StatusCursor::Seek(Micros t) {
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

}  // namespace platform
