/*
 * Plays scripted presses, releases and polled reports into a fresh HeldKeys for each table row and
 * compares the scan bytes that come back, joined in order, with the expected stream. Apply makes
 * one call per Step and brings the two return shapes, ScanBytes and a byte vector, down to one, so
 * a row can mix sources that send events with sources that are polled. The second test asks Holds
 * instead, because the bytes alone cannot tell which source keeps a key down.
 */
#include "host/window/held_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::window::HeldKeys;

constexpr HeldKeys::Source kKeyboard = HeldKeys::kKeyboard;
constexpr HeldKeys::Source kPad = 0;
// Leaves a gap after kPad, so the cases do not depend on sources being numbered in a row.
constexpr HeldKeys::Source kOtherPad = 7;

// A press or release reads keys[0] alone, kHold passes the whole list, and kReleaseAll ignores it.
struct Step {
  enum Op { kPress, kRelease, kReleaseAll, kHold } op;
  HeldKeys::Source source;
  std::vector<SDL_Scancode> keys;
};

// Only the first count entries belong to the code: the Left arrow's make uses two, Left Shift's
// one.
std::vector<std::uint8_t> Bytes(const host::window::ScanBytes& b) {
  return {b.bytes.begin(), b.bytes.begin() + b.count};
}

std::vector<std::uint8_t> Apply(HeldKeys& held, const Step& step) {
  switch (step.op) {
    case Step::kPress:
      return Bytes(held.Press(step.source, step.keys.at(0)));
    case Step::kRelease:
      return Bytes(held.Release(step.source, step.keys.at(0)));
    case Step::kReleaseAll:
      return held.ReleaseAll(step.source);
    case Step::kHold:
      return held.Hold(step.source, step.keys);
  }
  return {};
}

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::uint8_t> bytes;  // all that reached port 60h, in order
};

constexpr SDL_Scancode kLeft = SDL_SCANCODE_LSHIFT;
constexpr SDL_Scancode kRight = SDL_SCANCODE_RSHIFT;
constexpr SDL_Scancode kEsc = SDL_SCANCODE_ESCAPE;

TEST(HeldKeys, EverySourceHoldsItsOwnKeysAndTheGameHearsOneKeyboard) {
  // In the last row the pad's Shift adds no byte, and dropping the keyboard's keys sends just E0
  // CB, because the pad still holds Shift.
  const Case cases[] = {
      {"one source holds a key and lets go",
       {{Step::kPress, kKeyboard, {kLeft}}, {Step::kRelease, kKeyboard, {kLeft}}},
       {0x2A, 0xAA}},
      {"a second press by the same source is no second make",
       {{Step::kPress, kKeyboard, {kLeft}}, {Step::kPress, kKeyboard, {kLeft}}},
       {0x2A}},
      {"a release of a key the source never held sends nothing",
       {{Step::kPress, kPad, {kLeft}}, {Step::kRelease, kKeyboard, {kLeft}}},
       {0x2A}},
      {"two sources on one key: made with the first, broken with the last",
       {{Step::kPress, kKeyboard, {kRight}},
        {Step::kPress, kPad, {kRight}},
        {Step::kRelease, kKeyboard, {kRight}},
        {Step::kRelease, kPad, {kRight}}},
       {0x36, 0xB6}},
      {"two pads on the two Shift keys hold both, as a keyboard would",
       {{Step::kHold, kPad, {kLeft}},
        {Step::kHold, kOtherPad, {kRight}},
        {Step::kHold, kPad, {}},
        {Step::kHold, kOtherPad, {}}},
       {0x2A, 0x36, 0xAA, 0xB6}},
      {"a polled source holds what it reports and lets go of the rest",
       {{Step::kHold, kPad, {kLeft}},
        {Step::kHold, kPad, {kLeft, kEsc}},
        {Step::kHold, kPad, {kEsc}},
        {Step::kHold, kPad, {}}},
       {0x2A, 0x01, 0xAA, 0x81}},
      {"letting go of one source's keys leaves the others' down",
       {{Step::kPress, kKeyboard, {kLeft}},
        {Step::kPress, kKeyboard, {SDL_SCANCODE_LEFT}},
        {Step::kHold, kPad, {kLeft}},
        {Step::kReleaseAll, kKeyboard, {}}},
       {0x2A, 0xE0, 0x4B, 0xE0, 0xCB}},
  };
  for (const Case& c : cases) {
    // A new object per row: the second row ends with Shift down, which would swallow the next
    // row's 2A.
    HeldKeys held;
    std::vector<std::uint8_t> bytes;
    for (const Step& step : c.steps) {
      const std::vector<std::uint8_t> b = Apply(held, step);
      bytes.insert(bytes.end(), b.begin(), b.end());
    }
    // The joined stream shows which bytes came and in what order, but not which step sent them.
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
}

TEST(HeldKeys, KnowsWhoHoldsAKey) {
  HeldKeys held;
  held.Press(kPad, kLeft);
  held.Press(kKeyboard, kLeft);
  EXPECT_TRUE(held.Holds(kPad, kLeft));
  EXPECT_TRUE(held.Holds(kKeyboard, kLeft));
  EXPECT_FALSE(held.Holds(kOtherPad, kLeft));
  EXPECT_TRUE(held.ReleaseAll(kPad).empty()) << "the keyboard still holds it";
  EXPECT_FALSE(held.Holds(kPad, kLeft));
}

}  // namespace
