#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace host {

// A key by its place on the board, whatever the layout: its USB HID usage on the keyboard page
// (04h for A, E1h for Left Shift). SDL's scan codes are these numbers, and the page's
// KeyboardEvent.code names each of them once. Sleep, which is not on the keyboard page, takes
// the number SDL gives it. Only the keys the input core itself decides on are named here.
enum class Key : std::uint16_t {
  kNone = 0,
  kA = 0x04,
  kD = 0x07,
  kM = 0x10,
  kP = 0x13,
  kEnter = 0x28,
  kEscape = 0x29,
  kSpace = 0x2C,
  kMinus = 0x2D,
  kEqual = 0x2E,
  kBracketLeft = 0x2F,
  kBracketRight = 0x30,
  kF1 = 0x3A,
  kF9 = 0x42,
  kF10 = 0x43,
  kF11 = 0x44,
  kF12 = 0x45,
  kPrintScreen = 0x46,
  kScrollLock = 0x47,
  kPause = 0x48,
  kHome = 0x4A,
  kPageUp = 0x4B,
  kEnd = 0x4D,
  kPageDown = 0x4E,
  kArrowRight = 0x4F,
  kArrowLeft = 0x50,
  kNumLock = 0x53,
  kNumpadSubtract = 0x56,
  kNumpadAdd = 0x57,
  kNumpadEnter = 0x58,
  kCapsLock = 0x39,
  kControlLeft = 0xE0,
  kShiftLeft = 0xE1,
  kAltLeft = 0xE2,
  kMetaLeft = 0xE3,
  kControlRight = 0xE4,
  kShiftRight = 0xE5,
  kAltRight = 0xE6,
  kMetaRight = 0xE7,
};

// The bytes a PC keyboard sends for one key event in scan code set 1, as the keyboard
// controller hands them to port 60h.
struct ScanBytes {
  std::array<std::uint8_t, 6> bytes{};
  std::uint8_t count = 0;
};

// Make codes on key down, make + 80h on key up, with the E0h prefix for the keys that came with
// the enhanced keyboard. Print Screen and Pause send their long sequences; Pause sends nothing
// when it comes up. Keys a PC keyboard does not have give no bytes.
ScanBytes KeyDownBytes(Key key);
ScanBytes KeyUpBytes(Key key);
bool IsPcKey(Key key);

// The other way: the key whose make code is `make` (below 80h), with the E0h prefix or
// without; kNone when no key has it.
Key KeyOfMakeCode(std::uint8_t make, bool extended);

// A keyboard's byte stream read back into keys, as the keyboard controller's buffer would give
// it: the E0h prefix, Print Screen's fake Shift around its code, and Pause's burst. Bytes that
// are no key's code are passed over.
class ScanCodeReader {
 public:
  struct Change {
    Key key = Key::kNone;  // kNone: no key is whole yet
    bool down = false;
  };
  Change Read(std::uint8_t byte);

 private:
  bool extended_ = false;
  int pauseLeft_ = 0;  // bytes of Pause's burst still to come
};

// The key's KeyboardEvent.code ("KeyA", "ShiftLeft", "ArrowUp"), the name bindings are written
// in; empty for a key without one.
std::string_view KeyName(Key key);
// The key of a KeyboardEvent.code, letter case aside, older browsers' names for the Windows keys
// included; kNone for a name of no key.
Key KeyNamed(std::string_view name);

// Names compared as a person types them: "shiftleft" is "ShiftLeft".
bool SameName(std::string_view a, std::string_view b);

}  // namespace host
