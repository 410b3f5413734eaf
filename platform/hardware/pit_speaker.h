#pragma once

#include <cstdint>

namespace platform {

// Channel 2 of the 8253/8254 timer and the speaker gate bits of port 61h. The speaker sounds
// a square wave of kPitHz / divisor while both the gate (bit 0) and the data enable (bit 1) are
// set.
class PitSpeaker {
 public:
  static constexpr std::uint16_t kChannel2 = 0x42;
  static constexpr std::uint16_t kControl = 0x43;
  static constexpr std::uint16_t kSystemControl = 0x61;
  static constexpr double kPitHz = 1193182.0;

  void WriteControl(std::uint8_t value);
  void WriteChannel2(std::uint8_t value);
  std::uint8_t ReadChannel2();
  void WriteSystemControl(std::uint8_t value) { portB_ = value; }
  std::uint8_t ReadSystemControl() const { return portB_; }

  // The pitch the speaker sounds now, 0 when silent.
  double Hz() const;

 private:
  std::uint8_t portB_ = 0;
  std::uint8_t accessMode_ = 3;  // lobyte then hibyte
  bool expectHigh_ = false;
  bool readHigh_ = false;
  std::uint8_t lowByte_ = 0;
  std::uint32_t divisor_ = 0;  // 0: never programmed
};

}  // namespace platform
