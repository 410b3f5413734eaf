#pragma once

// The VGA's colour look-up table (the DAC).
//
//   3C6h        pixel mask: reads FFh, writes ignored
//   3C7h write  read index: the register that the next 3C9h reads give
//        read   3 after a read index was set, 0 after a write index
//   3C8h write  write index; read: the write index as it stands
//   3C9h        data: red, green, blue in turn, 6 bits each; after the third the index moves on,
//               255 wrapping to 0. A write commits its register when blue arrives.
//
// The read and write indices stay apart, as on the VGA: setting one leaves the other alone.
// Left out: the pixel mask at work (the BIOS leaves it at FFh, which lets every pixel through
// unchanged, and nothing here can change it) and the 8-bit DACs of later cards.

#include <array>
#include <cstdint>

namespace platform {

// 256 registers of three 6-bit components.
class VgaDac {
 public:
  static constexpr std::uint16_t kReadIndex = 0x3C7;
  static constexpr std::uint16_t kWriteIndex = 0x3C8;
  static constexpr std::uint16_t kData = 0x3C9;
  static constexpr std::uint16_t kPelMask = 0x3C6;

  using Rgb = std::array<std::uint8_t, 3>;
  using Table = std::array<Rgb, 256>;

  // The program's view through the ports: false for a port that is not the DAC's.
  bool Read(std::uint16_t port, std::uint8_t& value);
  bool Write(std::uint16_t port, std::uint8_t value);

  // Direct access for the BIOS and for the front ends, which look at the table without
  // disturbing the port protocol.
  const Table& Registers() const { return registers_; }
  void SetRegister(std::uint8_t index, Rgb rgb);
  void Load(const Table& table);

 private:
  // All eight bits of a pixel take part in the look-up.
  static constexpr std::uint8_t kPelMaskValue = 0xFF;

  void SetReadIndex(std::uint8_t index);
  void SetWriteIndex(std::uint8_t index);
  void WriteData(std::uint8_t value);
  std::uint8_t ReadData();

  Table registers_{};
  std::uint8_t readIndex_ = 0;
  std::uint8_t readPhase_ = 0;
  std::uint8_t writeIndex_ = 0;
  std::uint8_t writePhase_ = 0;
  Rgb writeLatch_{};
  bool readMode_ = false;
};

// The colours that a mode set loads: the 64-colour EGA set for text mode, the familiar 256-colour
// table (16 CGA colours, a grey ramp, a hue wheel in nine shades) for mode 13h.
VgaDac::Table DefaultTextModeColors();
VgaDac::Table DefaultMode13Colors();

}  // namespace platform
