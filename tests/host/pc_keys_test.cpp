/*
 * Checks the tables that turn a named key into the scan code bytes of a PC keyboard, and the
 * reader that turns such bytes back into keys. Known keys are compared with literal bytes first;
 * then loops over a range of key numbers check the rules that hold across the table, such as
 * unique names and codes. The reader tests feed it one byte at a time, as it keeps the prefix or
 * burst it is in between calls.
 */
#include "host/core/pc_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using host::Key;
using host::KeyDownBytes;
using host::KeyName;
using host::KeyNamed;
using host::KeyUpBytes;

// Copies only the first count entries: the array in ScanBytes has room for more than most keys
// use, and what lies past count is not part of the code.
std::vector<int> Bytes(const host::ScanBytes& b) {
  return {b.bytes.begin(), b.bytes.begin() + b.count};
}

// For most rows the release is the press with 80h added to its last byte, as in KeyA's 1Eh and
// 9Eh, and an E0h prefix is repeated unchanged. PrintScreen releases its two parts in reverse
// order, and Pause sends its press and release together on the way down, so its up list is empty.
TEST(PcKeys, EachNamedKeySendsTheSetOneBytesOfARealKeyboard) {
  struct Case {
    const char* name;  // KeyboardEvent.code
    int usage;
    std::vector<int> down;
    std::vector<int> up;
  };
  const Case cases[] = {
      {"Escape", 0x29, {0x01}, {0x81}},
      {"ShiftLeft", 0xE1, {0x2A}, {0xAA}},
      {"ShiftRight", 0xE5, {0x36}, {0xB6}},
      {"KeyA", 0x04, {0x1E}, {0x9E}},
      {"KeyM", 0x10, {0x32}, {0xB2}},
      {"KeyZ", 0x1D, {0x2C}, {0xAC}},
      {"Digit0", 0x27, {0x0B}, {0x8B}},
      {"Digit1", 0x1E, {0x02}, {0x82}},
      {"Space", 0x2C, {0x39}, {0xB9}},
      {"Enter", 0x28, {0x1C}, {0x9C}},
      {"Backquote", 0x35, {0x29}, {0xA9}},
      {"F10", 0x43, {0x44}, {0xC4}},
      {"F11", 0x44, {0x57}, {0xD7}},
      {"F12", 0x45, {0x58}, {0xD8}},
      {"ControlLeft", 0xE0, {0x1D}, {0x9D}},
      {"AltLeft", 0xE2, {0x38}, {0xB8}},
      {"CapsLock", 0x39, {0x3A}, {0xBA}},
      {"Numpad7", 0x5F, {0x47}, {0xC7}},
      {"NumpadMultiply", 0x55, {0x37}, {0xB7}},
      {"NumpadDecimal", 0x63, {0x53}, {0xD3}},
      {"IntlBackslash", 0x64, {0x56}, {0xD6}},
      {"IntlHash", 0x32, {0x2B}, {0xAB}},
      {"IntlRo", 0x87, {0x73}, {0xF3}},
      {"KanaMode", 0x88, {0x70}, {0xF0}},
      {"NumpadEnter", 0x58, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {"ControlRight", 0xE4, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {"AltRight", 0xE6, {0xE0, 0x38}, {0xE0, 0xB8}},
      {"NumpadDivide", 0x54, {0xE0, 0x35}, {0xE0, 0xB5}},
      {"Home", 0x4A, {0xE0, 0x47}, {0xE0, 0xC7}},
      {"ArrowLeft", 0x50, {0xE0, 0x4B}, {0xE0, 0xCB}},
      {"ArrowDown", 0x51, {0xE0, 0x50}, {0xE0, 0xD0}},
      {"Delete", 0x4C, {0xE0, 0x53}, {0xE0, 0xD3}},
      {"MetaLeft", 0xE3, {0xE0, 0x5B}, {0xE0, 0xDB}},
      {"ContextMenu", 0x65, {0xE0, 0x5D}, {0xE0, 0xDD}},
      {"Sleep", 0x11A, {0xE0, 0x5F}, {0xE0, 0xDF}},
      {"PrintScreen", 0x46, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      {"Pause", 0x48, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
  };
  for (const Case& c : cases) {
    const Key key = KeyNamed(c.name);
    // The enumerator's number is part of the contract, because other tests cast plain numbers to
    // Key and back.
    EXPECT_EQ(static_cast<int>(key), c.usage) << c.name;
    EXPECT_EQ(Bytes(KeyDownBytes(key)), c.down) << c.name;
    EXPECT_EQ(Bytes(KeyUpBytes(key)), c.up) << c.name;
    EXPECT_EQ(KeyName(key), c.name);
  }
}

// Letter case is ignored and older names are accepted as aliases, but nothing is trimmed or
// completed: "KeyA " with its space and "Shift" without a side both give kNone.
TEST(PcKeys, NamesAreReadAsPeopleAndOlderBrowsersWriteThem) {
  EXPECT_EQ(KeyNamed("shiftleft"), Key::kShiftLeft);
  EXPECT_EQ(KeyNamed("ARROWLEFT"), Key::kArrowLeft);
  EXPECT_EQ(KeyNamed("OSLeft"), Key::kMetaLeft);
  EXPECT_EQ(KeyNamed("OSRight"), Key::kMetaRight);
  for (const char* nothing : {"", "F13", "MediaPlayPause", "Unidentified", "Shift", "KeyA "}) {
    EXPECT_EQ(KeyNamed(nothing), Key::kNone) << '"' << nothing << '"';
  }
}

// Key numbers outside the table must be harmless to ask about: they give empty bytes and an empty
// name instead of a wrong key. The list takes gaps inside the range as well as numbers beyond its
// end, such as 11Bh just after Sleep.
TEST(PcKeys, KeysAPcKeyboardDoesNotHaveSendNothing) {
  for (const int usage : {0x00, 0x01, 0x68 /* F13 */, 0x7F /* Mute */, 0x11B, 0xFFFF}) {
    const auto key = static_cast<Key>(usage);
    EXPECT_TRUE(Bytes(KeyDownBytes(key)).empty()) << usage;
    EXPECT_TRUE(Bytes(KeyUpBytes(key)).empty()) << usage;
    EXPECT_FALSE(host::IsPcKey(key)) << usage;
    EXPECT_TRUE(KeyName(key).empty()) << usage;
  }
}

// Over every key number: a make code below 80h, a break of make + 80h with the same prefix, and
// no two keys that one code could stand for.
TEST(PcKeys, EveryKeyHasItsOwnCodeAndABreakOfMakePlus80h) {
  // Maps a press sequence to the first key seen with it, so a clash can name both keys.
  std::map<std::vector<int>, std::string> owner;
  std::map<std::string, int> names;
  // Counts the keys with an ordinary code. Print Screen and Pause are skipped before the count,
  // while IntlHash is counted and skipped only for the uniqueness check.
  int keys = 0;
  // The upper bound lies well past Sleep at 11Ah, so a key added a little above it is still
  // visited.
  for (int usage = 0; usage < 0x400; ++usage) {
    const auto key = static_cast<Key>(usage);
    const std::string name(KeyName(key));
    // An empty name marks a number that stands for no key.
    if (name.empty()) continue;
    EXPECT_TRUE(host::IsPcKey(key)) << name;
    EXPECT_EQ(KeyNamed(name), key) << name;
    EXPECT_TRUE(names.emplace(name, usage).second) << name << " names two keys";
    // These two send bursts of several codes, to which the rules below do not apply.
    if (key == Key::kPrintScreen || key == Key::kPause) continue;
    ++keys;
    const auto down = Bytes(KeyDownBytes(key));
    const auto up = Bytes(KeyUpBytes(key));
    ASSERT_FALSE(down.empty()) << name;
    ASSERT_EQ(up.size(), down.size()) << name;
    // With the top bit clear in the press, setting it for the release equals adding 80h and cannot
    // collide with another key's press.
    EXPECT_LT(down.back(), 0x80) << name;
    EXPECT_EQ(up.back(), down.back() | 0x80) << name;
    if (down.size() == 2) {
      EXPECT_EQ(down[0], 0xE0) << name;
    }
    // The ISO boards put the US backslash's key where the hash key is: one key, one code.
    if (key == KeyNamed("IntlHash")) continue;
    const auto [it, fresh] = owner.emplace(down, name);
    EXPECT_TRUE(fresh) << name << " shares its code with " << it->second;
  }
  // The 101-key board, the Windows and power keys, and the ISO and Japanese extras.
  EXPECT_EQ(keys, 111);
}

// Every key's bytes read back as a keyboard controller's buffer gives them: the key, down, then
// up, once each (Print Screen's fake Shifts are no key).
TEST(ScanCodeReader, ReadsEveryKeysBytesBackIntoTheKey) {
  // One reader serves the whole loop, so a prefix or half-read burst left over from one key would
  // show up as a wrong result on the next.
  host::ScanCodeReader reader;
  for (int usage = 0; usage < 0x400; ++usage) {
    const auto key = static_cast<Key>(usage);
    // IntlHash sends the same 2Bh as Backslash, and the reader can only answer with one of them.
    if (!host::IsPcKey(key) || key == KeyNamed("IntlHash")) continue;
    for (const bool down : {true, false}) {
      if (key == Key::kPause && !down) continue;  // it has no break
      // Counts the bytes that completed a key. A prefix or an unfinished burst gives kNone, so
      // NumpadEnter's E0h 1Ch must count one, not two.
      int whole = 0;
      for (const int b : Bytes(down ? KeyDownBytes(key) : KeyUpBytes(key))) {
        const host::ScanCodeReader::Change change = reader.Read(static_cast<std::uint8_t>(b));
        if (change.key == Key::kNone) continue;
        ++whole;
        EXPECT_EQ(change.key, key) << KeyName(key);
        EXPECT_EQ(change.down, down) << KeyName(key);
      }
      EXPECT_EQ(whole, 1) << KeyName(key) << (down ? " down" : " up");
    }
  }
}

// In the broken burst, 1Eh arrives where Pause would send 45h. The reader gives up the burst and
// still reports 1Eh as KeyA, so damaged input costs no more than the key it damaged.
TEST(ScanCodeReader, PassesOverWhatIsNoKey) {
  struct Case {
    const char* name;
    std::vector<int> bytes;
    std::vector<std::pair<const char*, bool>> keys;
  };
  const Case cases[] = {
      {"the fake Shifts around a gray key",
       {0xE0, 0xAA, 0xE0, 0x4B, 0xE0, 0xCB, 0xE0, 0x2A},
       {{"ArrowLeft", true}, {"ArrowLeft", false}}},
      {"bytes no key sends", {0x00, 0x7F, 0xFF}, {}},
      // What the broken burst held is lost; the byte that broke it is read as itself.
      {"a broken Pause burst, then A", {0xE1, 0x1D, 0x1E}, {{"KeyA", true}}},
      {"a prefix holds for the next byte only",
       {0xE0, 0x1D, 0x1D},
       {{"ControlRight", true}, {"ControlLeft", true}}},
      {"the ISO hash key's code is the backslash's", {0x2B}, {{"Backslash", true}}},
  };
  for (const Case& c : cases) {
    host::ScanCodeReader reader;
    std::vector<std::pair<std::string, bool>> keys;
    for (const int b : c.bytes) {
      const auto change = reader.Read(static_cast<std::uint8_t>(b));
      if (change.key != Key::kNone)
        keys.emplace_back(std::string(KeyName(change.key)), change.down);
    }
    // Converted to std::string because comparing the const char* names would compare addresses,
    // not letters.
    std::vector<std::pair<std::string, bool>> expected;
    for (const auto& [name, down] : c.keys) expected.emplace_back(name, down);
    EXPECT_EQ(keys, expected) << c.name;
  }
}

}  // namespace
