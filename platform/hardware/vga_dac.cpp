#include "platform/hardware/vga_dac.h"

namespace platform {

namespace {
// The DAC keeps six bits per component; the top two bits of a written byte are lost.
constexpr std::uint8_t kComponentMask = 0x3F;
}  // namespace

bool VgaDac::Read(std::uint16_t port, std::uint8_t& value) {
  switch (port) {
    case kData:
      value = ReadData();
      return true;
    case kReadIndex:
      value = readMode_ ? 3 : 0;
      return true;
    case kWriteIndex:
      value = writeIndex_;
      return true;
    case kPelMask:
      value = kPelMaskValue;
      return true;
    default:
      return false;
  }
}

bool VgaDac::Write(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kData:
      WriteData(value);
      return true;
    case kReadIndex:
      SetReadIndex(value);
      return true;
    case kWriteIndex:
      SetWriteIndex(value);
      return true;
    case kPelMask:
      return true;
    default:
      return false;
  }
}

void VgaDac::SetReadIndex(std::uint8_t index) {
  readIndex_ = index;
  readPhase_ = 0;
  readMode_ = true;
}

void VgaDac::SetWriteIndex(std::uint8_t index) {
  writeIndex_ = index;
  writePhase_ = 0;
  readMode_ = false;
}

void VgaDac::WriteData(std::uint8_t value) {
  // Real DACs latch red and green and commit the register when blue arrives.
  writeLatch_[writePhase_] = value & kComponentMask;
  if (++writePhase_ == 3) {
    registers_[writeIndex_] = writeLatch_;
    ++writeIndex_;
    writePhase_ = 0;
  }
}

std::uint8_t VgaDac::ReadData() {
  const std::uint8_t value = registers_[readIndex_][readPhase_];
  if (++readPhase_ == 3) {
    ++readIndex_;
    readPhase_ = 0;
  }
  return value;
}

void VgaDac::SetRegister(std::uint8_t index, Rgb rgb) {
  for (auto& c : rgb) c &= kComponentMask;
  registers_[index] = rgb;
}

void VgaDac::Load(const Table& table) {
  for (int i = 0; i < 256; ++i) SetRegister(static_cast<std::uint8_t>(i), table[i]);
}

VgaDac::Table DefaultTextModeColors() {
  // Registers 0 to 63 hold every rgbRGB combination: 42 for a primary bit, 21 for a secondary.
  VgaDac::Table table{};
  for (int i = 0; i < 64; ++i) {
    auto level = [i](int primary, int secondary) {
      return static_cast<std::uint8_t>(42 * ((i >> primary) & 1) + 21 * ((i >> secondary) & 1));
    };
    table[i] = {level(2, 5), level(1, 4), level(0, 3)};
  }
  return table;
}

VgaDac::Table DefaultMode13Colors() {
  VgaDac::Table table{};
  // 0-15: the 16 text colours, with brown's green halved as the CGA did it.
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t bright = (i & 8) ? 21 : 0;
    auto c = [&](int bit) { return static_cast<std::uint8_t>(((i >> bit) & 1) * 42 + bright); };
    table[i] = {c(2), c(1), c(0)};
  }
  table[6] = {42, 21, 0};
  // 16-31: a grey ramp.
  constexpr std::uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) table[16 + i] = {kGreys[i], kGreys[i], kGreys[i]};
  // 32-247: nine blocks of a 24-step hue wheel (three intensities, three saturations each).
  constexpr std::uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
  };
  // Indices into a block's five levels for red, green and blue around the wheel, starting at blue.
  constexpr std::uint8_t kWheel[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
  };
  for (int block = 0; block < 9; ++block) {
    for (int hue = 0; hue < 24; ++hue) {
      const auto* l = kLevels[block];
      table[32 + block * 24 + hue] = {l[kWheel[hue][0]], l[kWheel[hue][1]], l[kWheel[hue][2]]};
    }
  }
  // 248-255 stay black.
  return table;
}

}  // namespace platform
