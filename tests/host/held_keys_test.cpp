/*
 * Checks how the keys held by several holders merge into the one keyboard the game hears. A holder
 * is a source, such as a keyboard, a pad or a finger, together with a number that tells apart the
 * holders of that source. The first test plays lists of steps through Apply and compares the bytes
 * sent in all; the second asks who holds a key and starts over with Forget. A make code goes out
 * when a key gets its first holder, and the break code, the make code plus 80h, when it loses its
 * last.
 */
#include "host/core/held_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::HeldKeys;
using host::Holder;
using host::Key;
using host::Source;

const Source kKeyboard{Source::kKeyboard, 0};
const Source kPad{Source::kPad, 0};
// The same kind of source as kPad with another number, so it counts as a separate source: letting
// go of one pad's keys leaves the other's.
const Source kOtherPad{Source::kPad, 7};
const Holder kKeyboardA{kKeyboard, 1};
const Holder kKeyboardB{kKeyboard, 2};
const Holder kPadHolder{kPad, 0};
const Holder kOtherPadHolder{kOtherPad, 0};
const Holder kFinger{{Source::kFinger, 0}, 0};

struct Step {
  enum Op { kPress, kRelease, kReleaseAll } op;
  Holder holder;
  // Used by kPress only; a release lets go of whatever the holder has.
  Key key = Key::kNone;
};

std::vector<std::uint8_t> Apply(HeldKeys& held, const Step& step) {
  switch (step.op) {
    case Step::kPress: {
      const host::ScanBytes b = held.Press(step.holder, step.key);
      // Only the first count bytes belong to the answer: one for Left Shift, two for an arrow with
      // its E0 prefix, none for a press that sends nothing.
      return {b.bytes.begin(), b.bytes.begin() + b.count};
    }
    case Step::kRelease:
      return held.Release(step.holder);
    case Step::kReleaseAll:
      // Only the source matters here, not the holder's number. In the table, a step with
      // kKeyboardA also lets go of the arrow held by kKeyboardB.
      return held.ReleaseAll(step.holder.source);
  }
  return {};
}

constexpr Key kLeft = Key::kShiftLeft;
constexpr Key kRight = Key::kShiftRight;
constexpr Key kEsc = Key::kEscape;

TEST(HeldKeys, EveryHolderHoldsItsOwnKeysAndTheGameHearsOneKeyboard) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::uint8_t> bytes;  // all that reached port 60h, in order
  };
  // Where a holder lets go of two keys, Escape's 81h comes before Left Shift's AAh although Shift
  // was pressed first. Where one source lets go, Left Shift sends no break because the pad still
  // holds it; only the arrow does, as E0 CB.
  const Case cases[] = {
      {"one holder holds a key and lets go",
       {{Step::kPress, kKeyboardA, kLeft}, {Step::kRelease, kKeyboardA}},
       {0x2A, 0xAA}},
      {"a second press by the same holder is no second make",
       {{Step::kPress, kKeyboardA, kLeft}, {Step::kPress, kKeyboardA, kLeft}},
       {0x2A}},
      {"a release by a holder that holds nothing sends nothing",
       {{Step::kPress, kPadHolder, kLeft}, {Step::kRelease, kKeyboardA}},
       {0x2A}},
      {"two holders on one key: made with the first, broken with the last",
       {{Step::kPress, kKeyboardA, kRight},
        {Step::kPress, kFinger, kRight},
        {Step::kRelease, kKeyboardA},
        {Step::kRelease, kFinger}},
       {0x36, 0xB6}},
      {"two keys of one source on one game key, as an arrow and a Shift on Left Shift",
       {{Step::kPress, kKeyboardA, kLeft},
        {Step::kPress, kKeyboardB, kLeft},
        {Step::kRelease, kKeyboardA},
        {Step::kRelease, kKeyboardB}},
       {0x2A, 0xAA}},
      {"two pads on the two Shift keys hold both, as a keyboard would",
       {{Step::kPress, kPadHolder, kLeft},
        {Step::kPress, kOtherPadHolder, kRight},
        {Step::kRelease, kPadHolder},
        {Step::kRelease, kOtherPadHolder}},
       {0x2A, 0x36, 0xAA, 0xB6}},
      {"a holder of two keys lets go of both, in the order of their numbers",
       {{Step::kPress, kPadHolder, kLeft},
        {Step::kPress, kPadHolder, kEsc},
        {Step::kRelease, kPadHolder}},
       {0x2A, 0x01, 0x81, 0xAA}},
      {"letting go of one source's keys leaves the others' down",
       {{Step::kPress, kKeyboardA, kLeft},
        {Step::kPress, kKeyboardB, Key::kArrowLeft},
        {Step::kPress, kPadHolder, kLeft},
        {Step::kReleaseAll, kKeyboardA}},
       {0x2A, 0xE0, 0x4B, 0xE0, 0xCB}},
      {"a key with no PC code is held but sends nothing",
       {{Step::kPress, kKeyboardA, static_cast<Key>(0x68)}, {Step::kRelease, kKeyboardA}},
       {}},
  };
  for (const Case& c : cases) {
    // Each case starts with no key held, or a key left down by the case before would swallow a
    // make code.
    HeldKeys held;
    std::vector<std::uint8_t> bytes;
    for (const Step& step : c.steps) {
      const std::vector<std::uint8_t> b = Apply(held, step);
      bytes.insert(bytes.end(), b.begin(), b.end());
    }
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
}

TEST(HeldKeys, KnowsWhoHoldsAKeyAndForgetsEverythingForANewRun) {
  HeldKeys held;
  held.Press(kPadHolder, kLeft);
  held.Press(kKeyboardA, kLeft);
  EXPECT_TRUE(held.Holds(kPadHolder, kLeft));
  EXPECT_TRUE(held.Holds(kKeyboardA, kLeft));
  EXPECT_FALSE(held.Holds(kOtherPadHolder, kLeft));
  EXPECT_FALSE(held.Holds(kKeyboardB, kLeft)) << "another key of the same keyboard";
  EXPECT_TRUE(held.ReleaseAll(kPad).empty()) << "the keyboard still holds it";
  EXPECT_FALSE(held.Holds(kPadHolder, kLeft));
  EXPECT_TRUE(held.Down(kLeft));
  // Forget gives back no bytes: the keys are dropped without break codes.
  held.Forget();
  EXPECT_FALSE(held.Down(kLeft));
  EXPECT_TRUE(held.Release(kKeyboardA).empty()) << "the old run's key is not let go of again";
  // With the old hold gone this is a first press again, so the make code is sent; had the hold
  // survived, the count would be 0.
  const host::ScanBytes again = held.Press(kKeyboardA, kLeft);
  EXPECT_EQ(again.count, 1);
  EXPECT_EQ(again.bytes[0], 0x2A);
}

}  // namespace
