/*
 * Checks how keys, gamepads and touches become the scan code bytes the game hears, or commands for
 * the host itself. Each PlayerInput remembers what every device holds, so the tests are sequences
 * in which the order of calls matters: bytes come out only when a key of the game changes between
 * held by nobody and held by somebody. Bindings decide which input holds which action, the exact
 * mode leaves the keyboard as the PC's, and the one-switch mode alternates between left and right.
 * ReleaseKeyboard, PadGone and Forget drop held inputs in different ways.
 */
#include "host/core/player_input.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using host::Bindings;
using host::DefaultBindings;
using host::HostKey;
using host::Key;
using host::KeyNamed;
using host::PadButton;
using host::PadState;
using host::PlayerInput;
using host::TouchZone;
using Bytes = std::vector<std::uint8_t>;

// Begins with the defaults and applies the lines in turn, so an action that no line mentions keeps
// its usual inputs unless a line takes one of them away. The check is an EXPECT because an ASSERT
// cannot be used in a function that returns a value.
Bindings With(std::initializer_list<const char*> lines, bool exact = false,
              bool oneSwitch = false) {
  Bindings b = DefaultBindings();
  for (const char* line : lines) {
    std::string error;
    EXPECT_TRUE(host::ParseBinding(line, b, error)) << error;
  }
  b.exact = exact;
  b.oneSwitch = oneSwitch;
  return b;
}

// Presses without Alt and hands back only the bytes; a test that needs the host command or the
// prompt flag calls OnKey itself.
Bytes Down(PlayerInput& input, const char* key) {
  return input.OnKey(KeyNamed(key), true, false).bytes;
}
Bytes Up(PlayerInput& input, const char* key) {
  return input.OnKey(KeyNamed(key), false, false).bytes;
}
// A tap: down and up.
Bytes Tap(PlayerInput& input, const char* key) {
  // The press must be made before the release, so the two calls stand in separate statements and
  // are joined afterwards.
  Bytes bytes = Down(input, key);
  const Bytes up = Up(input, key);
  bytes.insert(bytes.end(), up.begin(), up.end());
  return bytes;
}

// Describes the pad's whole state, not a change: a button left out of the list is up, and the
// stick rests in the middle unless leftX says otherwise.
PadState Pad(std::initializer_list<PadButton> pressed, double leftX = 0.0) {
  PadState pad;
  for (const PadButton b : pressed) pad.buttons[static_cast<std::size_t>(b)] = true;
  pad.leftX = leftX;
  return pad;
}

TEST(PlayerInput, KeysReachTheGameAsThePcsOrThroughTheirBindings) {
  struct Case {
    const char* key;
    // Press and release in one list, so {0x2A, 0xAA} is Left Shift going down and coming up. An
    // empty list means the game hears neither.
    Bytes bound;  // the default bindings
    Bytes exact;
  };
  const Case cases[] = {
      {"ShiftLeft", {0x2A, 0xAA}, {0x2A, 0xAA}},
      {"ShiftRight", {0x36, 0xB6}, {0x36, 0xB6}},
      {"Escape", {0x01, 0x81}, {0x01, 0x81}},
      // The arrows and A/D hold the Shift keys, and the game sees Shift's own codes.
      {"ArrowLeft", {0x2A, 0xAA}, {0xE0, 0x4B, 0xE0, 0xCB}},
      {"ArrowRight", {0x36, 0xB6}, {0xE0, 0x4D, 0xE0, 0xCD}},
      {"KeyA", {0x2A, 0xAA}, {0x1E, 0x9E}},
      {"KeyD", {0x36, 0xB6}, {0x20, 0xA0}},
      // Keys bound to nothing are the PC's; the switch's key too out of the one-switch mode.
      {"KeyX", {0x2D, 0xAD}, {0x2D, 0xAD}},
      {"Space", {0x39, 0xB9}, {0x39, 0xB9}},
      {"ArrowUp", {0xE0, 0x48, 0xE0, 0xC8}, {0xE0, 0x48, 0xE0, 0xC8}},
      {"AltLeft", {0x38, 0xB8}, {0x38, 0xB8}},
      {"PrintScreen",
       {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA},
       {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}},
      // The host's letters and sound keys are the game's only on the exact keyboard.
      {"KeyP", {}, {0x19, 0x99}},
      {"KeyM", {}, {0x32, 0xB2}},
      {"Minus", {}, {0x0C, 0x8C}},
      {"Equal", {}, {0x0D, 0x8D}},
      {"NumpadSubtract", {}, {0x4A, 0xCA}},
      {"NumpadAdd", {}, {0x4E, 0xCE}},
      // The function keys and Pause are the host's either way.
      {"F1", {}, {}},
      {"F10", {}, {}},
      {"F11", {}, {}},
      {"F12", {}, {}},
      {"Pause", {}, {}},
      {"F2", {0x3C, 0xBC}, {0x3C, 0xBC}},
  };
  for (const Case& c : cases) {
    // New objects for every key, so nothing held or remembered from one case can change the next.
    PlayerInput bound;
    PlayerInput exact(With({}, true));
    EXPECT_EQ(Tap(bound, c.key), c.bound) << c.key;
    EXPECT_EQ(Tap(exact, c.key), c.exact) << c.key << ", exact";
  }
}

TEST(PlayerInput, TheHostsKeysSayWhatTheyAreFor) {
  struct Case {
    const char* key;
    // Whether Alt is held, passed with the key event; it is what makes Enter a fullscreen key
    // rather than a key of the game.
    bool alt;
    HostKey bound;
    HostKey exact;
  };
  const Case cases[] = {
      {"F11", false, HostKey::kFullscreen, HostKey::kFullscreen},
      {"Enter", true, HostKey::kFullscreen, HostKey::kFullscreen},
      {"NumpadEnter", true, HostKey::kFullscreen, HostKey::kFullscreen},
      {"Enter", false, HostKey::kNone, HostKey::kNone},
      {"F12", false, HostKey::kScreenshot, HostKey::kScreenshot},
      {"F10", false, HostKey::kRecord, HostKey::kRecord},
      {"F9", false, HostKey::kSaveReplay, HostKey::kSaveReplay},
      {"F1", false, HostKey::kHelp, HostKey::kHelp},
      {"Pause", false, HostKey::kPause, HostKey::kPause},
      {"KeyP", false, HostKey::kPause, HostKey::kNone},
      {"KeyM", false, HostKey::kMute, HostKey::kNone},
      {"Minus", false, HostKey::kVolumeDown, HostKey::kNone},
      {"NumpadSubtract", false, HostKey::kVolumeDown, HostKey::kNone},
      {"Equal", false, HostKey::kVolumeUp, HostKey::kNone},
      {"NumpadAdd", false, HostKey::kVolumeUp, HostKey::kNone},
      {"BracketLeft", false, HostKey::kSlower, HostKey::kNone},
      {"BracketRight", false, HostKey::kFaster, HostKey::kNone},
      {"KeyX", false, HostKey::kNone, HostKey::kNone},
  };
  for (const Case& c : cases) {
    for (const bool exact : {false, true}) {
      PlayerInput input(With({}, exact));
      const host::KeyOutcome down = input.OnKey(KeyNamed(c.key), true, c.alt);
      EXPECT_EQ(down.host, exact ? c.exact : c.bound) << c.key << (exact ? ", exact" : "");
      // A key that the host takes must be hidden from the game altogether: no bytes on the press,
      // and none on the release, which would otherwise reach the game as the end of a press it
      // never saw.
      if (down.host != HostKey::kNone) {
        EXPECT_TRUE(down.bytes.empty()) << c.key;
        EXPECT_FALSE(down.pressed) << c.key << " answers no prompt";
      }
      const host::KeyOutcome up = input.OnKey(KeyNamed(c.key), false, c.alt);
      // Commands are given on the press only; one on the release as well would undo a toggle such
      // as mute at once.
      EXPECT_EQ(up.host, HostKey::kNone) << c.key;
      if (down.host != HostKey::kNone) {
        EXPECT_TRUE(up.bytes.empty()) << c.key << "'s release";
      }
    }
  }
}

TEST(PlayerInput, AKeyBoundToTheGameIsNoLongerTheHostsAndAGameKeyMovedAwayIsGone) {
  // A binding line replaces the action's whole list of inputs. After "left=KeyP,F12" the default
  // Left Shift, ArrowLeft and A no longer mean left, and P and F12 stop being host keys.
  PlayerInput input(With({"left=KeyP,F12", "esc=KeyQ"}));
  const host::KeyOutcome p = input.OnKey(Key::kP, true, false);
  EXPECT_EQ(p.host, HostKey::kNone);
  EXPECT_EQ(p.bytes, Bytes{0x2A});
  EXPECT_TRUE(p.pressed);
  EXPECT_EQ(Up(input, "KeyP"), Bytes{0xAA});
  // Even a function key can be given to the game, as the bindings are asked before the host's own
  // keys.
  EXPECT_EQ(Tap(input, "F12"), (Bytes{0x2A, 0xAA}));
  EXPECT_EQ(Tap(input, "KeyQ"), (Bytes{0x01, 0x81}));
  // Left Shift and Esc are bound to nothing now: the game does not hear them.
  EXPECT_EQ(Tap(input, "ShiftLeft"), Bytes{});
  // An arrow freed from its action goes back to its PC code, but Shift and Esc are the game's own
  // controls: moved elsewhere, their old keys must stay silent, or the move would have no effect.
  EXPECT_EQ(Tap(input, "Escape"), Bytes{});
  EXPECT_EQ(Tap(input, "ArrowLeft"), (Bytes{0xE0, 0x4B, 0xE0, 0xCB})) << "an arrow again";
  // The exact keyboard is the PC's whatever the bindings say.
  PlayerInput exact(With({"left=KeyP", "esc=KeyQ"}, true));
  // The same lines as above in exact mode: P sends its own 19h and Escape its own 01h, so the
  // bindings do not touch the keyboard here.
  EXPECT_EQ(Tap(exact, "KeyP"), (Bytes{0x19, 0x99}));
  EXPECT_EQ(Tap(exact, "Escape"), (Bytes{0x01, 0x81}));
}

// The game's key goes down with the first input that holds it and comes up with the last. With
// ArrowLeft, ShiftLeft and A all down, 2Ah is sent once, and AAh only when A, the last of them, is
// released.
TEST(PlayerInput, KeysOnOneActionAreOneKeyAndRepeatsAreNoNewPress) {
  PlayerInput input;
  EXPECT_EQ(Down(input, "ArrowLeft"), Bytes{0x2A});
  EXPECT_EQ(Down(input, "ArrowLeft"), Bytes{}) << "the host's key repeat";
  EXPECT_EQ(Down(input, "ShiftLeft"), Bytes{}) << "held already";
  EXPECT_EQ(Down(input, "KeyA"), Bytes{});
  EXPECT_EQ(Up(input, "ArrowLeft"), Bytes{});
  EXPECT_EQ(Up(input, "ShiftLeft"), Bytes{});
  EXPECT_EQ(Up(input, "KeyA"), Bytes{0xAA}) << "the last of the three";
  EXPECT_EQ(Up(input, "KeyA"), Bytes{}) << "not down any more";
  EXPECT_EQ(Up(input, "ShiftRight"), Bytes{}) << "never went down";
}

// The prompt flag follows the physical key, not what it is bound to: ArrowLeft acts as Left Shift
// by default and still answers, while ShiftLeft itself does not. A release never answers.
TEST(PlayerInput, AnyKeyButAModifierOrTheHostsAnswersAPrompt) {
  struct Case {
    const char* key;
    bool pressed;
  };
  for (const Case c : {Case{"KeyX", true}, Case{"KeyA", true}, Case{"Escape", true},
                       Case{"ArrowLeft", true}, Case{"ShiftLeft", false}, Case{"AltRight", false},
                       Case{"CapsLock", false}, Case{"F12", false}, Case{"KeyM", false}}) {
    PlayerInput input;
    EXPECT_EQ(input.OnKey(KeyNamed(c.key), true, false).pressed, c.pressed) << c.key;
    EXPECT_FALSE(input.OnKey(KeyNamed(c.key), false, false).pressed) << c.key << "'s release";
  }
}

TEST(PlayerInput, LosingTheKeyboardLetsGoOfEveryKeyItHeldAndNoOthers) {
  PlayerInput input;
  Down(input, "KeyX");
  Down(input, "ArrowRight");
  Down(input, "ArrowUp");
  Tap(input, "KeyB");
  Down(input, "F12");
  // Held by a pad so that the release below can show it leaves other devices alone.
  input.OnPad(3, Pad({PadButton::kB}));
  // X, then Right Shift of the arrow, then the gray Up arrow, in the order of the keys' numbers;
  // B is up already, F12 is the host's and the pad still holds Esc.
  EXPECT_EQ(input.ReleaseKeyboard(), (Bytes{0xAD, 0xE0, 0xC8, 0xB6}));
  EXPECT_TRUE(input.ReleaseKeyboard().empty());
  EXPECT_EQ(Up(input, "KeyX"), Bytes{}) << "let go already";
  // After the release the key counts as up, so the next press is a new one and sends its byte
  // again instead of being taken for a repeat.
  EXPECT_EQ(Down(input, "KeyX"), Bytes{0x2D});
  // Esc's release comes only now, from the pad that held it, which shows that ReleaseKeyboard did
  // not end it early.
  EXPECT_EQ(input.OnPad(3, Pad({})), Bytes{0x81});
}

TEST(PlayerInput, PadButtonsAndTheStickHoldTheirActionsKeys) {
  struct Case {
    const char* name;
    PadState pad;
    Bytes bytes;  // from a pad at rest
  };
  // Reaching the dead zone's edge already counts as pushed, and 0.001 less does not. A stick axis
  // read as a signed 16-bit number can give -32768 / 32767, slightly beyond -1, which must still
  // be left and not be rejected.
  const Case cases[] = {
      {"nothing", Pad({}), {}},
      {"d-pad left", Pad({PadButton::kDpadLeft}), {0x2A}},
      {"d-pad right", Pad({PadButton::kDpadRight}), {0x36}},
      {"left shoulder", Pad({PadButton::kLeftShoulder}), {0x2A}},
      {"right shoulder", Pad({PadButton::kRightShoulder}), {0x36}},
      {"Start", Pad({PadButton::kStart}), {0x01}},
      {"B", Pad({PadButton::kB}), {0x01}},
      {"A, X, Y, Back, Guide, the sticks' buttons and the d-pad's up and down",
       Pad({PadButton::kA, PadButton::kX, PadButton::kY, PadButton::kBack, PadButton::kGuide,
            PadButton::kLeftStick, PadButton::kRightStick, PadButton::kDpadUp,
            PadButton::kDpadDown}),
       {}},
      {"the stick just inside the dead zone", Pad({}, -(host::kStickDeadZone - 0.001)), {}},
      {"the stick pushed left past it", Pad({}, -host::kStickDeadZone), {0x2A}},
      {"the stick pushed right all the way", Pad({}, 1.0), {0x36}},
      {"the stick a step past all the way left", Pad({}, -32768.0 / 32767.0), {0x2A}},
      {"d-pad left and the stick left: one key", Pad({PadButton::kDpadLeft}, -1.0), {0x2A}},
      {"the right shoulder and d-pad left: both keys, in the bindings' order",
       Pad({PadButton::kDpadLeft, PadButton::kRightShoulder}),
       {0x2A, 0x36}},
      {"Start and B: one Esc", Pad({PadButton::kStart, PadButton::kB}), {0x01}},
  };
  for (const Case& c : cases) {
    PlayerInput input;
    EXPECT_EQ(input.OnPad(0, c.pad), c.bytes) << c.name;
    // Pads are polled, so the same state arrives again and again; only a difference from the last
    // reading may send bytes.
    EXPECT_TRUE(input.OnPad(0, c.pad).empty()) << c.name << ", read again";
  }
}

// Follows Right Shift through several holders. It passes from pad 0's stick to its shoulder, then
// the keyboard and pad 7 join, and both pads let go in turn; B6h is sent only when the keyboard,
// the last holder, releases it.
TEST(PlayerInput, APadIsReadAsAWholeAndSharesKeysWithTheKeyboardAndOtherPads) {
  PlayerInput input;
  EXPECT_EQ(input.OnPad(0, Pad({}, -1.0)), Bytes{0x2A});
  // The stick from left to right: Left Shift comes up before Right Shift goes down.
  EXPECT_EQ(input.OnPad(0, Pad({}, 1.0)), (Bytes{0xAA, 0x36}));
  // From the stick to the shoulder on the same key: nothing changes for the game.
  EXPECT_EQ(input.OnPad(0, Pad({PadButton::kRightShoulder})), Bytes{});
  EXPECT_EQ(Down(input, "ShiftRight"), Bytes{}) << "held already";
  EXPECT_EQ(input.OnPad(7, Pad({PadButton::kDpadRight})), Bytes{}) << "another pad";
  EXPECT_EQ(input.OnPad(0, Pad({})), Bytes{});
  EXPECT_EQ(input.PadGone(7), Bytes{}) << "the keyboard still holds it";
  EXPECT_EQ(Up(input, "ShiftRight"), Bytes{0xB6});
  EXPECT_EQ(input.OnPad(0, Pad({PadButton::kStart})), Bytes{0x01});
  EXPECT_EQ(input.PadGone(0), Bytes{0x81}) << "a pad pulled out lets go";
}

TEST(PlayerInput, APadsBackPausesOncePerPressUnlessTheGameHasIt) {
  PlayerInput input;
  const PadState back = Pad({PadButton::kBack});
  // PadHostKey compares the button with its own last reading of the same pad, so it answers once
  // per press however often it is called. It is asked separately from OnPad, which deals with the
  // game's keys.
  EXPECT_EQ(input.PadHostKey(0, back), HostKey::kPause);
  EXPECT_TRUE(input.OnPad(0, back).empty()) << "the game hears nothing of it";
  EXPECT_EQ(input.PadHostKey(0, Pad({PadButton::kBack, PadButton::kA})), HostKey::kNone)
      << "still held";
  EXPECT_EQ(input.PadHostKey(1, back), HostKey::kPause) << "another pad's own press";
  EXPECT_EQ(input.PadHostKey(0, Pad({})), HostKey::kNone);
  EXPECT_EQ(input.PadHostKey(0, back), HostKey::kPause) << "pressed again";
  // Forgets what the pad held, so the same number plugged in again with Back down counts as a new
  // press.
  input.PadGone(1);
  EXPECT_EQ(input.PadHostKey(1, back), HostKey::kPause) << "plugged in again with it held";

  PlayerInput bound(With({"esc=Escape,pad:Back"}));
  // Once Back is bound to an action it belongs to the game: no pause, and Esc's byte comes from
  // OnPad instead.
  EXPECT_EQ(bound.PadHostKey(0, back), HostKey::kNone);
  EXPECT_EQ(bound.OnPad(0, back), Bytes{0x01});
}

TEST(PlayerInput, PadButtonsAndTouchZonesFollowTheirBindingsOnTheExactKeyboardToo) {
  // The exact mode concerns the keyboard alone, so these lines still count for pads and touches.
  // The first also moves the right-hand zone over to left, which is why touching it sends 2Ah
  // below.
  PlayerInput input(With({"left=pad:X,touch:Right", "esc=pad:Y"}, true));
  EXPECT_EQ(input.OnPad(0, Pad({PadButton::kX})), Bytes{0x2A});
  // From X to Y in one reading, the release AAh comes before the press 01h, so the game never sees
  // both keys held.
  EXPECT_EQ(input.OnPad(0, Pad({PadButton::kY})), (Bytes{0xAA, 0x01}));
  EXPECT_EQ(input.OnPad(0, Pad({PadButton::kDpadLeft})), (Bytes{0x81})) << "bound to nothing";
  EXPECT_EQ(input.OnTouch(1, TouchZone::kRight, true), Bytes{0x2A});
  EXPECT_EQ(input.OnTouch(1, TouchZone::kRight, false), Bytes{0xAA});
}

// Holds are kept per finger number. Fingers 1 and 3 share the left zone, so lifting finger 1 sends
// nothing and AAh waits for finger 3. Lifting a finger that is not down sends nothing either.
TEST(PlayerInput, EachFingerHoldsItsZoneUntilLifted) {
  PlayerInput input;
  EXPECT_EQ(input.OnTouch(1, TouchZone::kLeft, true), Bytes{0x2A});
  EXPECT_EQ(input.OnTouch(2, TouchZone::kRight, true), Bytes{0x36});
  EXPECT_EQ(input.OnTouch(3, TouchZone::kLeft, true), Bytes{});
  EXPECT_EQ(input.OnTouch(1, TouchZone::kLeft, false), Bytes{});
  EXPECT_EQ(input.OnTouch(2, TouchZone::kRight, false), Bytes{0xB6});
  EXPECT_EQ(input.OnTouch(3, TouchZone::kLeft, false), Bytes{0xAA});
  EXPECT_EQ(input.OnTouch(4, TouchZone::kEsc, true), Bytes{0x01});
  EXPECT_EQ(input.OnTouch(4, TouchZone::kEsc, false), Bytes{0x81});
  EXPECT_EQ(input.OnTouch(4, TouchZone::kEsc, false), Bytes{}) << "lifted already";
}

TEST(PlayerInput, OneSwitchGoesTheOtherWayAtEachNewPress) {
  PlayerInput input(With({}, false, true));
  // Left first, then right, left, right: each press holds one Shift until let go.
  EXPECT_EQ(Tap(input, "Space"), (Bytes{0x2A, 0xAA}));
  // The side is chosen at the press and kept for its release: B6h must follow 36h, although the
  // next press will go left again.
  EXPECT_EQ(Tap(input, "Space"), (Bytes{0x36, 0xB6}));
  EXPECT_EQ(Tap(input, "Space"), (Bytes{0x2A, 0xAA}));
  // Every input of Left, Right or the switch is the same switch.
  EXPECT_EQ(Tap(input, "ShiftRight"), (Bytes{0x36, 0xB6}));
  EXPECT_EQ(Tap(input, "ArrowRight"), (Bytes{0x2A, 0xAA}));
  // The pad's A is bound to the switch by default and does nothing outside this mode, as the pad
  // test above shows.
  EXPECT_EQ(input.OnPad(0, Pad({PadButton::kA})), Bytes{0x36});
  EXPECT_EQ(input.OnPad(0, Pad({})), Bytes{0xB6});
  EXPECT_EQ(input.OnTouch(1, TouchZone::kRight, true), Bytes{0x2A});
  EXPECT_EQ(input.OnTouch(1, TouchZone::kRight, false), Bytes{0xAA});
  // Esc stays Esc; other keys stay the PC's.
  EXPECT_EQ(Tap(input, "Escape"), (Bytes{0x01, 0x81}));
  EXPECT_EQ(Tap(input, "KeyX"), (Bytes{0x2D, 0xAD}));
}

// Only a press made while nothing holds the switch turns the direction. A second input joining in
// neither sends a byte nor uses up a turn, so after this shared left press the next one is right.
TEST(PlayerInput, OneSwitchHeldByTwoInputsIsOnePress) {
  PlayerInput input(With({}, false, true));
  EXPECT_EQ(Down(input, "Space"), Bytes{0x2A});
  EXPECT_EQ(input.OnPad(0, Pad({PadButton::kA})), Bytes{}) << "held already";
  EXPECT_EQ(Up(input, "Space"), Bytes{}) << "the pad still holds it";
  EXPECT_EQ(input.PadGone(0), Bytes{0xAA});
  // Lost with the keyboard, it comes up; the next press still goes the other way.
  EXPECT_EQ(Down(input, "Space"), Bytes{0x36});
  EXPECT_EQ(input.ReleaseKeyboard(), Bytes{0xB6});
  EXPECT_EQ(Down(input, "Space"), Bytes{0x2A});
  // A new run starts again from the left.
  input.Forget();
  // The press before was still down when the run was forgotten, so its release must not reach the
  // new run.
  EXPECT_EQ(Up(input, "Space"), Bytes{});
  // The last press went left and the next would have gone right, so 2Ah here shows that the
  // direction was reset too.
  EXPECT_EQ(Tap(input, "Space"), (Bytes{0x2A, 0xAA}));
}

// Forget drops all holds without sending releases, since the new run never heard the presses. A
// key or finger still down stays silent when lifted, unlike a pad, whose next reading is compared
// with nothing held and so presses Start again.
TEST(PlayerInput, ANewRunHearsNothingOfTheOldRunsKeys) {
  PlayerInput input;
  EXPECT_EQ(Down(input, "ShiftLeft"), Bytes{0x2A});
  EXPECT_EQ(input.OnTouch(1, TouchZone::kRight, true), Bytes{0x36});
  EXPECT_EQ(input.OnPad(0, Pad({PadButton::kStart})), Bytes{0x01});
  input.Forget();
  EXPECT_EQ(Up(input, "ShiftLeft"), Bytes{});
  EXPECT_EQ(input.OnTouch(1, TouchZone::kRight, false), Bytes{});
  // The pad still holds Start: read again, it holds it in the new run.
  EXPECT_EQ(input.OnPad(0, Pad({PadButton::kStart})), Bytes{0x01});
  // A zone works as usual for a new finger, so nothing from the old run blocks it.
  EXPECT_EQ(input.OnTouch(2, TouchZone::kLeft, true), Bytes{0x2A});
}

}  // namespace
