/*
 * Follows SDL scan codes through KeyOf and the input core's KeyDownBytes and KeyUpBytes to the
 * bytes a PC keyboard would send. The parameterised test pins exact sequences for chosen keys:
 * plain ones, ones with the E0 prefix, the two irregular ones and some that send nothing. The
 * table test then walks the whole range of SDL scan codes and checks what the rows cannot: that
 * makes are unique, that breaks follow from makes, and how many keys are mapped.
 */
#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "host/core/pc_keys.h"
#include "host/window/keyboard.h"

namespace {

using host::window::KeyOf;

// Widening to int lets the tests compare with plain literals and do the 80h arithmetic without
// casts.
std::vector<int> Bytes(const host::ScanBytes& b) {
  return {b.bytes.begin(), b.bytes.begin() + b.count};
}

// SDL's scan codes through the window's reading of them, as the input core's keys.
std::vector<int> KeyDownBytes(SDL_Scancode key) { return Bytes(host::KeyDownBytes(KeyOf(key))); }
std::vector<int> KeyUpBytes(SDL_Scancode key) { return Bytes(host::KeyUpBytes(KeyOf(key))); }

// An empty list means that nothing is sent. Pause has an empty up because its down sequence
// already carries the breaks 9D and C5; F13 and Unknown are empty both ways.
struct KeyCase {
  const char* name;
  SDL_Scancode key;
  std::vector<int> down;
  std::vector<int> up;
};

class KeyMapTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyMapTest, SendsTheSetOneBytesOfARealKeyboard) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(KeyDownBytes(c.key), c.down);
  EXPECT_EQ(KeyUpBytes(c.key), c.up);
}

// The last argument turns each row's name into part of the test's name, so names must be unique
// and made of letters and digits: hence "Zero" and "KeypadStar", not the characters themselves.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMapTest,
    ::testing::Values(KeyCase{"Esc", SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
                      KeyCase{"LeftShift", SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
                      KeyCase{"RightShift", SDL_SCANCODE_RSHIFT, {0x36}, {0xB6}},
                      KeyCase{"A", SDL_SCANCODE_A, {0x1E}, {0x9E}},
                      KeyCase{"M", SDL_SCANCODE_M, {0x32}, {0xB2}},
                      KeyCase{"Zero", SDL_SCANCODE_0, {0x0B}, {0x8B}},
                      KeyCase{"Space", SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
                      KeyCase{"Enter", SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
                      KeyCase{"F10", SDL_SCANCODE_F10, {0x44}, {0xC4}},
                      KeyCase{"F11", SDL_SCANCODE_F11, {0x57}, {0xD7}},
                      KeyCase{"F12", SDL_SCANCODE_F12, {0x58}, {0xD8}},
                      KeyCase{"LeftCtrl", SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},
                      KeyCase{"LeftAlt", SDL_SCANCODE_LALT, {0x38}, {0xB8}},
                      KeyCase{"Keypad7", SDL_SCANCODE_KP_7, {0x47}, {0xC7}},
                      KeyCase{"KeypadStar", SDL_SCANCODE_KP_MULTIPLY, {0x37}, {0xB7}},
                      KeyCase{"IsoBackslash", SDL_SCANCODE_NONUSBACKSLASH, {0x56}, {0xD6}},
                      KeyCase{"KeypadEnter", SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
                      KeyCase{"RightCtrl", SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
                      KeyCase{"RightAlt", SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
                      KeyCase{"KeypadSlash", SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
                      KeyCase{"GrayHome", SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}},
                      KeyCase{"GrayLeft", SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}},
                      KeyCase{"GrayDelete", SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
                      KeyCase{"LeftWindows", SDL_SCANCODE_LGUI, {0xE0, 0x5B}, {0xE0, 0xDB}},
                      KeyCase{"Menu", SDL_SCANCODE_APPLICATION, {0xE0, 0x5D}, {0xE0, 0xDD}},
                      KeyCase{"Sleep", SDL_SCANCODE_SLEEP, {0xE0, 0x5F}, {0xE0, 0xDF}},
                      KeyCase{"IsoHash", SDL_SCANCODE_NONUSHASH, {0x2B}, {0xAB}},
                      KeyCase{"Yen", SDL_SCANCODE_INTERNATIONAL3, {0x7D}, {0xFD}},
                      KeyCase{"PrintScreen",
                              SDL_SCANCODE_PRINTSCREEN,
                              {0xE0, 0x2A, 0xE0, 0x37},
                              {0xE0, 0xB7, 0xE0, 0xAA}},
                      KeyCase{
                          "Pause", SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
                      KeyCase{"F13IsNotOnAPc", SDL_SCANCODE_F13, {}, {}},
                      KeyCase{"Unknown", SDL_SCANCODE_UNKNOWN, {}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(KeyMapTable, EveryKeyHasItsOwnCodeAndABreakOfMakePlus80h) {
  // Keyed by the whole make sequence, prefix included, so keypad 7 (47) and gray Home (E0 47)
  // count as different codes.
  std::map<std::vector<int>, SDL_Scancode> owner;
  int keys = 0;
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
    const auto key = static_cast<SDL_Scancode>(k);
    const auto down = KeyDownBytes(key);
    // Unmapped codes give no bytes. Print Screen and Pause break the pattern tested below: the
    // first releases its two prefixed codes in reverse order, the second has no release at all.
    if (down.empty() || key == SDL_SCANCODE_PRINTSCREEN || key == SDL_SCANCODE_PAUSE) continue;
    ++keys;
    const auto up = KeyUpBytes(key);
    // This has to stop the test on failure: down is not empty here, so equal sizes also guarantee
    // that up.back() below has an element to read.
    ASSERT_EQ(up.size(), down.size()) << SDL_GetScancodeName(key);
    // A make keeps bit 7 clear so that setting it gives a different byte, as 4B becomes CB for the
    // Left arrow.
    EXPECT_LT(down.back(), 0x80) << SDL_GetScancodeName(key);
    EXPECT_EQ(up.back(), down.back() | 0x80) << SDL_GetScancodeName(key);
    if (down.size() == 2) {
      EXPECT_EQ(down[0], 0xE0) << SDL_GetScancodeName(key);
    }
    // ISO boards put the US backslash's key where the hash key is: one key, one code.
    if (key == SDL_SCANCODE_NONUSHASH) continue;
    // emplace leaves an existing entry alone, so on a clash it->second still names the first key
    // that had this code.
    const auto [it, fresh] = owner.emplace(down, key);
    EXPECT_TRUE(fresh) << SDL_GetScancodeName(key) << " shares its code with "
                       << SDL_GetScancodeName(it->second);
  }
  // Every key of the input core's table has its SDL scan code.
  EXPECT_EQ(keys, 111);
}

}  // namespace
