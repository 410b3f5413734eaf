/*
 * Hands SDL key events built in memory to Keyboard::Handle and reads the three answers in the
 * KeyAction: bytes for the game, a command for the window, and whether the key answers a prompt.
 * No window or event queue takes part. A Keyboard remembers what is down from one call to the
 * next, so the order of events within a test matters, and the PlayerInput it is built on is
 * declared first so that it outlives it.
 */
#include "host/window/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::PlayerInput;
using host::window::KeyAction;
using host::window::Keyboard;
using host::window::WindowKey;

// The event starts zeroed and state is set to agree with type, so a test cannot build a key-down
// event marked as released.
SDL_KeyboardEvent Event(Uint32 type, SDL_Scancode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_KeyboardEvent e{};
  e.type = type;
  e.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.repeat = repeat;
  e.keysym.scancode = key;
  e.keysym.mod = mod;
  return e;
}

SDL_KeyboardEvent Down(SDL_Scancode key, Uint16 mod = KMOD_NONE) {
  return Event(SDL_KEYDOWN, key, mod);
}
SDL_KeyboardEvent Up(SDL_Scancode key) { return Event(SDL_KEYUP, key); }

std::vector<int> Bytes(const KeyAction& a) { return {a.bytes.begin(), a.bytes.end()}; }

TEST(Keyboard, KeysGoDownAndComeUpOnceWhateverTheHostRepeats) {
  PlayerInput input;
  Keyboard keyboard(input);
  EXPECT_EQ(Bytes(keyboard.Handle(Down(SDL_SCANCODE_LSHIFT))), std::vector<int>{0x2A});
  EXPECT_TRUE(
      Bytes(keyboard.Handle(Event(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, 1))).empty())
      << "the host's key repeat";
  // This event has no repeat mark, unlike the one before, so only the memory that Shift is down
  // can keep a second 2A from going out.
  EXPECT_TRUE(Bytes(keyboard.Handle(Down(SDL_SCANCODE_LSHIFT))).empty()) << "already down";
  EXPECT_EQ(Bytes(keyboard.Handle(Up(SDL_SCANCODE_LSHIFT))), std::vector<int>{0xAA});
  EXPECT_TRUE(Bytes(keyboard.Handle(Up(SDL_SCANCODE_LSHIFT))).empty()) << "not down any more";
  EXPECT_TRUE(Bytes(keyboard.Handle(Up(SDL_SCANCODE_RSHIFT))).empty()) << "never went down";
}

TEST(Keyboard, TheWindowsKeysAndTheirReleasesNeverReachTheGame) {
  struct Case {
    const char* name;
    SDL_Scancode key;
    Uint16 mod;
    WindowKey window;
  };
  // The modifier is part of the choice: Enter is the window's only with an Alt in the event's mod,
  // while the other keys here are taken with no modifier at all.
  for (const Case c :
       {Case{"F11", SDL_SCANCODE_F11, KMOD_NONE, WindowKey::kFullscreen},
        Case{"Alt+Enter", SDL_SCANCODE_RETURN, KMOD_LALT, WindowKey::kFullscreen},
        Case{"Alt+keypad Enter", SDL_SCANCODE_KP_ENTER, KMOD_RALT, WindowKey::kFullscreen},
        Case{"F12", SDL_SCANCODE_F12, KMOD_NONE, WindowKey::kScreenshot},
        Case{"F10", SDL_SCANCODE_F10, KMOD_NONE, WindowKey::kRecord},
        Case{"F9", SDL_SCANCODE_F9, KMOD_NONE, WindowKey::kSaveReplay},
        Case{"F1", SDL_SCANCODE_F1, KMOD_NONE, WindowKey::kHelp},
        Case{"P", SDL_SCANCODE_P, KMOD_NONE, WindowKey::kPause},
        Case{"Pause", SDL_SCANCODE_PAUSE, KMOD_NONE, WindowKey::kPause},
        Case{"M", SDL_SCANCODE_M, KMOD_NONE, WindowKey::kMute},
        Case{"Minus", SDL_SCANCODE_MINUS, KMOD_NONE, WindowKey::kVolumeDown},
        Case{"Plus", SDL_SCANCODE_KP_PLUS, KMOD_NONE, WindowKey::kVolumeUp},
        Case{"[", SDL_SCANCODE_LEFTBRACKET, KMOD_NONE, WindowKey::kSlower},
        Case{"]", SDL_SCANCODE_RIGHTBRACKET, KMOD_NONE, WindowKey::kFaster}}) {
    // Built anew for each row, so no key or modifier carries over from the one before.
    PlayerInput input;
    Keyboard keyboard(input);
    const KeyAction down = keyboard.Handle(Down(c.key, c.mod));
    EXPECT_EQ(down.window, c.window) << c.name;
    EXPECT_TRUE(Bytes(down).empty()) << c.name;
    EXPECT_FALSE(down.pressed) << c.name;
    // Up carries no modifier, as when Alt is let go before Enter. Even then no 9C may come out,
    // because the game was never sent the 1C.
    const KeyAction up = keyboard.Handle(Up(c.key));
    EXPECT_EQ(up.window, WindowKey::kNone) << c.name;
    EXPECT_TRUE(Bytes(up).empty()) << c.name;
  }
  // Alt itself, and Enter without it, are the game's.
  PlayerInput input;
  Keyboard keyboard(input);
  EXPECT_EQ(Bytes(keyboard.Handle(Down(SDL_SCANCODE_LALT))), std::vector<int>{0x38});
  // Alt went down just above and has not come up, yet this event's mod is KMOD_NONE. Enter reaches
  // the game as 1C, so the event's own mod decides, not the Alt key seen earlier.
  EXPECT_EQ(Bytes(keyboard.Handle(Down(SDL_SCANCODE_RETURN))), std::vector<int>{0x1C});
}

TEST(Keyboard, AnyKeyButAModifierOrTheWindowsAnswersAPrompt) {
  PlayerInput input;
  Keyboard keyboard(input);
  EXPECT_FALSE(keyboard.Handle(Down(SDL_SCANCODE_LSHIFT)).pressed);
  EXPECT_FALSE(keyboard.Handle(Down(SDL_SCANCODE_RALT)).pressed);
  EXPECT_FALSE(keyboard.Handle(Down(SDL_SCANCODE_CAPSLOCK)).pressed);
  EXPECT_TRUE(keyboard.Handle(Down(SDL_SCANCODE_A)).pressed);
  // Only going down answers a prompt; otherwise one tap of a key would count twice.
  EXPECT_FALSE(keyboard.Handle(Up(SDL_SCANCODE_A)).pressed);
  EXPECT_TRUE(keyboard.Handle(Down(SDL_SCANCODE_ESCAPE)).pressed);
}

TEST(Keyboard, LosingTheKeyboardLetsGoOfEveryKeyHeld) {
  PlayerInput input;
  Keyboard keyboard(input);
  // Makes to undo: X is 2D, so its break is AD; Up is E0 48, so E0 C8; Left Shift is 2A, so AA.
  keyboard.Handle(Down(SDL_SCANCODE_X));
  keyboard.Handle(Down(SDL_SCANCODE_UP));
  keyboard.Handle(Down(SDL_SCANCODE_LEFT));
  keyboard.Handle(Down(SDL_SCANCODE_B));
  keyboard.Handle(Up(SDL_SCANCODE_B));
  keyboard.Handle(Down(SDL_SCANCODE_F12));
  // X, the gray Up arrow with its prefix, and Left Shift, which the gray Left arrow holds; B is
  // up already and F12 is the window's.
  EXPECT_EQ(keyboard.ReleaseAll(), (std::vector<std::uint8_t>{0xAD, 0xE0, 0xC8, 0xAA}));
  // The first call emptied the list of held keys, so a second finds nothing to release.
  EXPECT_TRUE(keyboard.ReleaseAll().empty());
  EXPECT_TRUE(Bytes(keyboard.Handle(Up(SDL_SCANCODE_X))).empty()) << "let go already";
  // X counts as up after the release, so a new press sends its make again.
  EXPECT_EQ(Bytes(keyboard.Handle(Down(SDL_SCANCODE_X))), std::vector<int>{0x2D});
}

}  // namespace
