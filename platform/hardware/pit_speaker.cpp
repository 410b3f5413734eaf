#include "platform/hardware/pit_speaker.h"

namespace platform {

bool PitSpeaker::Read(std::uint16_t port, std::uint8_t& value) {
  switch (port) {
    case kChannel2:
      value = ReadChannel2();
      return true;
    case kSystemControl:
      value = portB_;
      return true;
    default:
      // The control word at 43h cannot be read back.
      return false;
  }
}

bool PitSpeaker::Write(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kControl:
      WriteControl(value);
      return true;
    case kChannel2:
      WriteChannel2(value);
      return true;
    case kSystemControl:
      portB_ = value;
      return true;
    default:
      return false;
  }
}

void PitSpeaker::WriteControl(std::uint8_t value) {
  // Only channel 2 (bits 7-6 = 10) is wired to the speaker; counter latch commands (access 0)
  // need no state here.
  if ((value >> 6) != 2) return;
  const std::uint8_t access = (value >> 4) & 3;
  if (access == 0) return;
  accessMode_ = access;
  expectHigh_ = false;
  readHigh_ = false;
}

void PitSpeaker::WriteChannel2(std::uint8_t value) {
  auto load = [this](std::uint32_t d) { divisor_ = d == 0 ? 65536 : d; };
  switch (accessMode_) {
    case 1:
      load(value);
      break;
    case 2:
      load(std::uint32_t{value} << 8);
      break;
    default:
      if (!expectHigh_) {
        lowByte_ = value;
        expectHigh_ = true;
      } else {
        load(lowByte_ | (std::uint32_t{value} << 8));
        expectHigh_ = false;
      }
  }
}

std::uint8_t PitSpeaker::ReadChannel2() {
  // The counter itself is not modelled; a read gives back the reload value.
  const std::uint32_t d = divisor_ & 0xFFFF;
  const bool high = readHigh_;
  readHigh_ = !readHigh_;
  return static_cast<std::uint8_t>(high ? d >> 8 : d);
}

double PitSpeaker::Hz() const {
  if ((portB_ & 3) != 3 || divisor_ == 0) return 0.0;
  return kPitHz / divisor_;
}

}  // namespace platform
