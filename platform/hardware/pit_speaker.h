#pragma once

// Channel 2 of the 8253/8254 timer and the speaker bits of the system control port.
//
//   42h        channel 2's reload value, in the access mode of the last control word: low byte,
//              high byte, or low then high (0 stands for 65536). Reads give the reload value
//              back, not the running count.
//   43h write  control word; only those for channel 2 (bits 7-6 = 10) are heeded, and counter
//              latch commands change nothing
//   61h        bit 0 timer 2 gate, bit 1 speaker data; the other bits are kept as written
//
// The speaker sounds a square wave of kPitHz / divisor while bits 0 and 1 are both set. Left
// out: the counting modes (every divisor gives the square wave) and channels 0 and 1.

#include <cstdint>

namespace platform {

class PitSpeaker {
 public:
  static constexpr std::uint16_t kChannel2 = 0x42;
  static constexpr std::uint16_t kControl = 0x43;
  static constexpr std::uint16_t kSystemControl = 0x61;
  static constexpr double kPitHz = 1193182.0;

  // The program's view through the ports: false for a port that is not this device's. A
  // write that is answered may have changed the pitch.
  bool Read(std::uint16_t port, std::uint8_t& value);
  bool Write(std::uint16_t port, std::uint8_t value);

  // The pitch the speaker sounds now, 0 when silent.
  double Hz() const;

 private:
  void WriteControl(std::uint8_t value);
  void WriteChannel2(std::uint8_t value);
  std::uint8_t ReadChannel2();

  std::uint8_t portB_ = 0;
  std::uint8_t accessMode_ = 3;  // lobyte then hibyte
  bool expectHigh_ = false;
  bool readHigh_ = false;
  std::uint8_t lowByte_ = 0;
  std::uint32_t divisor_ = 0;  // 0: never programmed
};

}  // namespace platform
