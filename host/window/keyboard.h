#pragma once

#include <SDL_events.h>

#include <cstdint>
#include <set>
#include <vector>

#include "host/window/held_keys.h"
#include "host/window/key_map.h"

namespace host::window {

// The keys the window keeps for itself: they never reach the game, nor do their releases.
enum class WindowKey { kNone, kFullscreen, kScreenshot, kRecord };

// What one key event comes to.
struct KeyAction {
  WindowKey window = WindowKey::kNone;
  ScanBytes bytes;  // for port 60h
  // A key went down that answers "press a key": neither the window's nor a modifier, which the
  // player may be holding for a window key.
  bool pressed = false;
};

// The player's keyboard as a PC keyboard sees it: SDL's key events become scan code bytes, and
// the keys held down are known, so that they can be let go when the window loses the keyboard.
// It holds its keys among those of the gamepads.
class Keyboard {
 public:
  explicit Keyboard(HeldKeys& keys) : keys_(keys) {}

  KeyAction Handle(const SDL_KeyboardEvent& key);
  // The release bytes of every key held down, in the order of SDL's scan codes; they then count
  // as let go. Keys released while another window had the keyboard would never come up otherwise.
  std::vector<std::uint8_t> ReleaseAll();

 private:
  HeldKeys& keys_;
  std::set<SDL_Scancode> swallowed_;
};

}  // namespace host::window
