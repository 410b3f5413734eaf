#pragma once

#include <SDL_events.h>

#include <cstdint>
#include <vector>

#include "host/core/pc_keys.h"
#include "host/core/player_input.h"

namespace host::window {

// The host's keys the window acts on itself.
enum class WindowKey {
  kNone,
  kFullscreen,
  kScreenshot,
  kRecord,
  kSaveReplay,
  kHelp,
  kPause,
  kMute,
  kVolumeDown,
  kVolumeUp,
  kSlower,
  kFaster,
};

WindowKey WindowKeyOf(HostKey key);

// What one key event comes to.
struct KeyAction {
  WindowKey window = WindowKey::kNone;
  std::vector<std::uint8_t> bytes;  // for port 60h
  // A key went down that answers "press a key": neither the host's nor a modifier.
  bool pressed = false;
};

// SDL's scan codes are USB usages, the input core's own keys.
Key KeyOf(SDL_Scancode scancode);

// The player's keyboard as the input core sees it: SDL's key events become its keys, among
// those of the gamepads.
class Keyboard {
 public:
  explicit Keyboard(PlayerInput& input) : input_(input) {}

  KeyAction Handle(const SDL_KeyboardEvent& key);
  // The release bytes of every key held down, in the order of the keys' numbers; they then count
  // as let go. Keys released while another window had the keyboard would never come up otherwise.
  std::vector<std::uint8_t> ReleaseAll() { return input_.ReleaseKeyboard(); }

 private:
  PlayerInput& input_;
};

}  // namespace host::window
