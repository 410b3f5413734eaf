/*
 * Translates between key numbers, scan code set 1 bytes and key names, with the table kKeys as the
 * common ground. Two arrays are built from it at compile time: kByKey, indexed by key number,
 * answers for bytes and names, and kByMakeCode, indexed by prefix and make code, answers for bytes
 * coming in. Print Screen and Pause have no make code in the table, so KeyDownBytes, KeyUpBytes
 * and ScanCodeReader::Read each treat them apart. The reader alone keeps state: it takes bytes one
 * at a time, in order, and carries a prefix or a half-read burst from call to call.
 */
#include "host/core/pc_keys.h"

#include <initializer_list>
#include <iterator>

namespace host {

namespace {

// E0h less the break bit is 60h, the make code of no row in kKeys, so Read can take this byte for
// a prefix before it looks at bit 7. The same goes for E1h and 61h.
constexpr std::uint8_t kExtended = 0xE0;
constexpr std::uint8_t kBreak = 0x80;
// The most a key number here reaches: Sleep, the one key off the keyboard page.
constexpr std::size_t kKeyNumbers = 0x11B;

// One row of the table. The code is held without its prefix and must stay below 80h, both because
// bit 7 marks a release and because kByMakeCode has 80h places in each half.
struct KeyCode {
  std::uint16_t usage;
  std::string_view name;
  std::uint8_t code;  // 0: no make code of its own (Print Screen, Pause)
  bool extended;
};

// Every key of the 101-key board and the ISO and Japanese extras, by USB usage, with its name
// and its make code. Usage order is not the PC's, so every key is written out.
// clang-format off
constexpr KeyCode kKeys[] = {
    {0x04, "KeyA", 0x1E, false}, {0x05, "KeyB", 0x30, false}, {0x06, "KeyC", 0x2E, false},
    {0x07, "KeyD", 0x20, false}, {0x08, "KeyE", 0x12, false}, {0x09, "KeyF", 0x21, false},
    {0x0A, "KeyG", 0x22, false}, {0x0B, "KeyH", 0x23, false}, {0x0C, "KeyI", 0x17, false},
    {0x0D, "KeyJ", 0x24, false}, {0x0E, "KeyK", 0x25, false}, {0x0F, "KeyL", 0x26, false},
    {0x10, "KeyM", 0x32, false}, {0x11, "KeyN", 0x31, false}, {0x12, "KeyO", 0x18, false},
    {0x13, "KeyP", 0x19, false}, {0x14, "KeyQ", 0x10, false}, {0x15, "KeyR", 0x13, false},
    {0x16, "KeyS", 0x1F, false}, {0x17, "KeyT", 0x14, false}, {0x18, "KeyU", 0x16, false},
    {0x19, "KeyV", 0x2F, false}, {0x1A, "KeyW", 0x11, false}, {0x1B, "KeyX", 0x2D, false},
    {0x1C, "KeyY", 0x15, false}, {0x1D, "KeyZ", 0x2C, false},
    {0x1E, "Digit1", 0x02, false}, {0x1F, "Digit2", 0x03, false}, {0x20, "Digit3", 0x04, false},
    {0x21, "Digit4", 0x05, false}, {0x22, "Digit5", 0x06, false}, {0x23, "Digit6", 0x07, false},
    {0x24, "Digit7", 0x08, false}, {0x25, "Digit8", 0x09, false}, {0x26, "Digit9", 0x0A, false},
    {0x27, "Digit0", 0x0B, false},
    {0x28, "Enter", 0x1C, false}, {0x29, "Escape", 0x01, false}, {0x2A, "Backspace", 0x0E, false},
    {0x2B, "Tab", 0x0F, false}, {0x2C, "Space", 0x39, false}, {0x2D, "Minus", 0x0C, false},
    {0x2E, "Equal", 0x0D, false}, {0x2F, "BracketLeft", 0x1A, false},
    {0x30, "BracketRight", 0x1B, false}, {0x31, "Backslash", 0x2B, false},
    // The ISO boards' key beside Enter, where the US backslash sits: one key, one code.
    {0x32, "IntlHash", 0x2B, false},
    {0x33, "Semicolon", 0x27, false}, {0x34, "Quote", 0x28, false},
    {0x35, "Backquote", 0x29, false}, {0x36, "Comma", 0x33, false}, {0x37, "Period", 0x34, false},
    {0x38, "Slash", 0x35, false}, {0x39, "CapsLock", 0x3A, false},
    {0x3A, "F1", 0x3B, false}, {0x3B, "F2", 0x3C, false}, {0x3C, "F3", 0x3D, false},
    {0x3D, "F4", 0x3E, false}, {0x3E, "F5", 0x3F, false}, {0x3F, "F6", 0x40, false},
    {0x40, "F7", 0x41, false}, {0x41, "F8", 0x42, false}, {0x42, "F9", 0x43, false},
    {0x43, "F10", 0x44, false}, {0x44, "F11", 0x57, false}, {0x45, "F12", 0x58, false},
    {0x46, "PrintScreen", 0, false}, {0x47, "ScrollLock", 0x46, false}, {0x48, "Pause", 0, false},
    {0x49, "Insert", 0x52, true}, {0x4A, "Home", 0x47, true}, {0x4B, "PageUp", 0x49, true},
    {0x4C, "Delete", 0x53, true}, {0x4D, "End", 0x4F, true}, {0x4E, "PageDown", 0x51, true},
    {0x4F, "ArrowRight", 0x4D, true}, {0x50, "ArrowLeft", 0x4B, true},
    {0x51, "ArrowDown", 0x50, true}, {0x52, "ArrowUp", 0x48, true},
    {0x53, "NumLock", 0x45, false}, {0x54, "NumpadDivide", 0x35, true},
    {0x55, "NumpadMultiply", 0x37, false}, {0x56, "NumpadSubtract", 0x4A, false},
    {0x57, "NumpadAdd", 0x4E, false}, {0x58, "NumpadEnter", 0x1C, true},
    {0x59, "Numpad1", 0x4F, false}, {0x5A, "Numpad2", 0x50, false}, {0x5B, "Numpad3", 0x51, false},
    {0x5C, "Numpad4", 0x4B, false}, {0x5D, "Numpad5", 0x4C, false}, {0x5E, "Numpad6", 0x4D, false},
    {0x5F, "Numpad7", 0x47, false}, {0x60, "Numpad8", 0x48, false}, {0x61, "Numpad9", 0x49, false},
    {0x62, "Numpad0", 0x52, false}, {0x63, "NumpadDecimal", 0x53, false},
    {0x64, "IntlBackslash", 0x56, false}, {0x65, "ContextMenu", 0x5D, true},
    {0x66, "Power", 0x5E, true},
    {0x87, "IntlRo", 0x73, false}, {0x88, "KanaMode", 0x70, false}, {0x89, "IntlYen", 0x7D, false},
    {0x8A, "Convert", 0x79, false}, {0x8B, "NonConvert", 0x7B, false},
    {0xE0, "ControlLeft", 0x1D, false}, {0xE1, "ShiftLeft", 0x2A, false},
    {0xE2, "AltLeft", 0x38, false}, {0xE3, "MetaLeft", 0x5B, true},
    {0xE4, "ControlRight", 0x1D, true}, {0xE5, "ShiftRight", 0x36, false},
    {0xE6, "AltRight", 0x38, true}, {0xE7, "MetaRight", 0x5C, true},
    {0x11A, "Sleep", 0x5F, true},
};
// clang-format on

// Older browsers call the Windows keys OS keys.
constexpr KeyCode kOldNames[] = {
    {0xE3, "OSLeft", 0x5B, true},
    {0xE7, "OSRight", 0x5C, true},
};

// A number with no row in kKeys keeps these defaults. The name tells whether a key exists, not the
// code: Print Screen has code 0 and is still a key.
struct Entry {
  std::uint8_t code = 0;
  bool extended = false;
  std::string_view name;
};

// The highest index written is Sleep's 11Ah, the last place of the 11Bh. A row with a higher usage
// needs kKeyNumbers raised with it.
constexpr std::array<Entry, kKeyNumbers> kByKey = [] {
  std::array<Entry, kKeyNumbers> table{};
  for (const KeyCode& k : kKeys) table[k.usage] = {k.code, k.extended, k.name};
  return table;
}();

// By make code, plain and after E0h.
constexpr std::array<std::array<std::uint16_t, 0x80>, 2> kByMakeCode = [] {
  // A place left at 0 reads back as Key::kNone. The first row to claim a code keeps it, so the
  // order of kKeys matters: 2Bh goes to Backslash (31h), and IntlHash (32h) finds it taken.
  std::array<std::array<std::uint16_t, 0x80>, 2> table{};
  for (const KeyCode& k : kKeys) {
    // The ISO hash key sends the backslash's code, which stands for the backslash.
    if (k.code != 0 && table[k.extended][k.code] == 0) table[k.extended][k.code] = k.usage;
  }
  return table;
}();

// The last three bytes repeat the first three with the break bit set on the two codes: 1Dh becomes
// 9Dh and 45h becomes C5h.
constexpr std::uint8_t kPauseBurst[] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
constexpr std::uint8_t kFakeShift = 0x2A;
// Without the prefix 37h is the keypad's star. After E0h it has no entry in kByMakeCode, since
// Print Screen's row has code 0, so Read tests for it by hand.
constexpr std::uint8_t kPrintScreenCode = 0x37;

// A number past the end gives the same empty entry as a gap inside the table, so callers need no
// range check of their own.
Entry Lookup(Key key) {
  const auto n = static_cast<std::size_t>(key);
  return n < kByKey.size() ? kByKey[n] : Entry{};
}

// The count is not checked: a list may hold six bytes at most, the room in ScanBytes, which
// Pause's burst fills exactly.
ScanBytes Of(std::initializer_list<std::uint8_t> bytes) {
  ScanBytes out;
  for (std::uint8_t b : bytes) out.bytes[out.count++] = b;
  return out;
}

}  // namespace

// ArrowUp is usage 52h, whose entry is 48h and extended, so it gives E0h 48h; KeyA gives 1Eh
// alone. The two special keys must be tested before Lookup, whose code 0 would end in no bytes.
ScanBytes KeyDownBytes(Key key) {
  // Print Screen arrives as a fake Shift followed by the keypad's star code; Pause as the
  // Ctrl+NumLock make and break in one burst, since it has no break of its own.
  if (key == Key::kPrintScreen) return Of({kExtended, 0x2A, kExtended, 0x37});
  if (key == Key::kPause) return Of({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
  const Entry k = Lookup(key);
  if (k.code == 0) return {};
  return k.extended ? Of({kExtended, k.code}) : Of({k.code});
}

ScanBytes KeyUpBytes(Key key) {
  // The make sequence undone in reverse: the star code comes up first (37h + 80h = B7h), then the
  // fake Shift (2Ah + 80h = AAh).
  if (key == Key::kPrintScreen) return Of({kExtended, 0xB7, kExtended, 0xAA});
  if (key == Key::kPause) return {};
  const Entry k = Lookup(key);
  if (k.code == 0) return {};
  const auto up = static_cast<std::uint8_t>(k.code | kBreak);
  return k.extended ? Of({kExtended, up}) : Of({up});
}

Key KeyOfMakeCode(std::uint8_t make, bool extended) {
  // Keeps the index within the 80h places of each half. The bool picks the half: 1Ch is Enter
  // without the prefix and NumpadEnter with it.
  if (make >= 0x80) return Key::kNone;
  return static_cast<Key>(kByMakeCode[extended][make]);
}

// Print Screen's E0h 2Ah E0h 37h gives three empty changes and then the key, down. An unknown code
// also gives kNone, possibly with down set, so a caller must look at the key first. Pause is
// reported going down and never coming up, as its burst holds both.
ScanCodeReader::Change ScanCodeReader::Read(std::uint8_t byte) {
  if (pauseLeft_ > 0) {
    // With five bytes left the index is 6 - 5 = 1, the byte after E1h; with one left it is 5, the
    // last.
    const bool expected = byte == kPauseBurst[std::size(kPauseBurst) - pauseLeft_];
    // A byte that does not fit ends the burst and falls through to be read as an ordinary one, so
    // a key that follows a broken burst is not lost.
    pauseLeft_ = expected ? pauseLeft_ - 1 : 0;
    if (expected && pauseLeft_ == 0) return {Key::kPause, true};
    if (expected) return {};
  }
  if (byte == kPauseBurst[0]) {
    pauseLeft_ = static_cast<int>(std::size(kPauseBurst)) - 1;
    extended_ = false;
    return {};
  }
  if (byte == kExtended) {
    extended_ = true;
    return {};
  }
  // The prefix counts for one byte only, so it is taken and cleared before any of the returns
  // below.
  const bool extended = extended_;
  extended_ = false;
  const auto make = static_cast<std::uint8_t>(byte & ~kBreak);
  const bool down = (byte & kBreak) == 0;
  // The break bit is already off, so this drops the fake Shift's release (AAh) as well as its
  // press.
  if (extended && make == kFakeShift) return {};
  if (extended && make == kPrintScreenCode) return {Key::kPrintScreen, down};
  return {KeyOfMakeCode(make, extended), down};
}

bool IsPcKey(Key key) { return !Lookup(key).name.empty(); }

std::string_view KeyName(Key key) { return Lookup(key).name; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, whatever the locale; other bytes must match exactly.
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Old names are accepted but not given back: "osleft" finds E3h, for which KeyName answers
// "MetaLeft".
Key KeyNamed(std::string_view name) {
  if (name.empty()) return Key::kNone;
  for (const KeyCode& k : kKeys) {
    if (SameName(k.name, name)) return static_cast<Key>(k.usage);
  }
  for (const KeyCode& k : kOldNames) {
    if (SameName(k.name, name)) return static_cast<Key>(k.usage);
  }
  return Key::kNone;
}

}  // namespace host
