#include "palette/palette.h"

#include <algorithm>

#include "palette/fade_step.h"
#include "platform/services.h"

namespace palette {

namespace {

constexpr std::uint16_t kDacReadIndex = 0x3C7;
constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacData = 0x3C9;
constexpr std::uint16_t kInputStatus = 0x3DA;
constexpr std::uint8_t kDisplayDisabled = 0x01;  // every horizontal and vertical blank
constexpr std::uint8_t kVerticalRetrace = 0x08;

constexpr std::uint16_t kRegisters = 256;
constexpr std::uint16_t kColours16 = 16;
constexpr std::uint16_t kFadeSteps = 64;  // one unit a step spans the whole 6-bit range

void WaitStatusRise(std::uint8_t bit) {
  // Let an interval already under way run out first, so that the wait ends at a fresh start.
  platform::WaitWhilePortBitSet(kInputStatus, bit);
  platform::WaitWhilePortBitClear(kInputStatus, bit);
}

std::uint8_t Register16(std::uint16_t colour) { return ColorMap16[colour % kColours16]; }

// The 16-colour modes have 4-bit pixels, so a colour above 15 is taken modulo 16, as the adapter
// would; a run stops after colour 15 rather than wrap onto colours it did not ask for. A count of
// 0 still waits for its retrace and touches no register.
std::uint16_t Colours16InRun(std::uint16_t start, std::uint16_t count) {
  return std::min<std::uint16_t>(count, kColours16 - start % kColours16);
}

// The working copy holds 256 registers, so a longer run is cut to 256; a run past register 255
// goes on at register 0, as the adapter's index does. A count of 0 keeps the fade's pacing and
// changes nothing.
std::uint16_t FadeRun(std::uint16_t count) { return std::min(count, kRegisters); }

void WaitFurtherRetraces(std::uint16_t delay) {
  for (std::uint16_t i = 0; i < delay; ++i) WaitRetraceStart();
}

}  // namespace

const std::uint8_t ColorMap16[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

const std::uint8_t DefaultColors16[48] = {
    0,  0,  0,  0,  0,  42, 0,  42, 0,  0,  42, 42, 42, 0,  0,  42, 0,  42, 42, 42, 0,  42, 42, 42,
    21, 21, 21, 21, 21, 63, 21, 63, 21, 21, 63, 63, 63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63,
};

void WaitRetraceStart() { WaitStatusRise(kVerticalRetrace); }

void WaitBlankStart() { WaitStatusRise(kDisplayDisabled); }

void SetColor(std::uint16_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  platform::PortOut(kDacWriteIndex, static_cast<std::uint8_t>(index));
  platform::PortOut(kDacData, red);
  platform::PortOut(kDacData, green);
  platform::PortOut(kDacData, blue);
}

void GetColor(std::uint16_t index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
  platform::PortOut(kDacReadIndex, static_cast<std::uint8_t>(index));
  red = platform::PortIn(kDacData);
  green = platform::PortIn(kDacData);
  blue = platform::PortIn(kDacData);
}

void SetPaletteBlock(std::uint16_t start, std::uint16_t count, const std::uint8_t* data) {
  // Counted in 32 bits: three bytes a register would overflow a word past 21845 registers.
  const std::uint32_t bytes = 3u * count;
  WaitRetraceStart();
  platform::DisableInterrupts();
  platform::PortOut(kDacWriteIndex, static_cast<std::uint8_t>(start));
  for (std::uint32_t i = 0; i < bytes; ++i) platform::PortOut(kDacData, data[i]);
  platform::EnableInterrupts();
}

void GetPaletteBlock(std::uint16_t start, std::uint16_t count, std::uint8_t* data) {
  const std::uint32_t bytes = 3u * count;
  WaitRetraceStart();
  platform::DisableInterrupts();
  platform::PortOut(kDacReadIndex, static_cast<std::uint8_t>(start));
  for (std::uint32_t i = 0; i < bytes; ++i) data[i] = platform::PortIn(kDacData);
  platform::EnableInterrupts();
}

void SetColor16(std::uint16_t colour, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  SetColor(Register16(colour), red, green, blue);
}

void GetColor16(std::uint16_t colour, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
  GetColor(Register16(colour), red, green, blue);
}

void SetPaletteBlock16(std::uint16_t start, std::uint16_t count, const std::uint8_t* data) {
  const std::uint16_t colours = Colours16InRun(start, count);
  WaitRetraceStart();
  platform::DisableInterrupts();
  // The mapped registers are not consecutive: every colour gets its own index write.
  for (std::uint16_t k = 0; k < colours; ++k) {
    platform::PortOut(kDacWriteIndex, Register16(start + k));
    platform::PortOut(kDacData, data[3 * k]);
    platform::PortOut(kDacData, data[3 * k + 1]);
    platform::PortOut(kDacData, data[3 * k + 2]);
  }
  platform::EnableInterrupts();
}

void GetPaletteBlock16(std::uint16_t start, std::uint16_t count, std::uint8_t* data) {
  const std::uint16_t colours = Colours16InRun(start, count);
  WaitRetraceStart();
  platform::DisableInterrupts();
  for (std::uint16_t k = 0; k < colours; ++k) {
    platform::PortOut(kDacReadIndex, Register16(start + k));
    data[3 * k] = platform::PortIn(kDacData);
    data[3 * k + 1] = platform::PortIn(kDacData);
    data[3 * k + 2] = platform::PortIn(kDacData);
  }
  platform::EnableInterrupts();
}

void SetDefaultColors16() { SetPaletteBlock16(0, kColours16, DefaultColors16); }

void FadeOutStep(std::uint8_t* colours, std::uint16_t bytes) {
  for (std::uint16_t i = 0; i < bytes; ++i) {
    if (colours[i] != 0) --colours[i];
  }
}

void FadeInStep(std::uint8_t* colours, const std::uint8_t* target, std::uint16_t bytes,
                std::uint16_t step) {
  for (std::uint16_t i = 0; i < bytes; ++i) {
    if (target[i] > step) ++colours[i];
  }
}

void FadeOut(std::uint16_t start, std::uint16_t count, std::uint16_t delay) {
  std::uint8_t WorkingCopy[3 * kRegisters];
  const std::uint16_t run = FadeRun(count);
  const std::uint16_t bytes = 3 * run;
  GetPaletteBlock(start, run, WorkingCopy);
  for (std::uint16_t step = 0; step < kFadeSteps; ++step) {
    FadeOutStep(WorkingCopy, bytes);
    SetPaletteBlock(start, run, WorkingCopy);
    WaitFurtherRetraces(delay);
  }
}

void FadeIn(std::uint16_t start, std::uint16_t count, std::uint16_t delay,
            const std::uint8_t* target) {
  std::uint8_t WorkingCopy[3 * kRegisters];
  const std::uint16_t run = FadeRun(count);
  const std::uint16_t bytes = 3 * run;
  std::fill(WorkingCopy, WorkingCopy + bytes, std::uint8_t{0});
  // Counted down from 63: a component starts to rise once the step falls below its target, so
  // every component reaches its target at the last step together.
  for (std::uint16_t i = 0; i < kFadeSteps; ++i) {
    const std::uint16_t step = kFadeSteps - 1 - i;
    FadeInStep(WorkingCopy, target, bytes, step);
    SetPaletteBlock(start, run, WorkingCopy);
    WaitFurtherRetraces(delay);
  }
}

}  // namespace palette
