/*
 * Turns an SDL key event into the input core's terms and the core's answer into what the window
 * needs. Handle drops repeats, passes the key, its direction and the Alt state to the core, then
 * translates the host key that comes back; the bytes and the pressed flag go through unchanged.
 */
#include "host/window/keyboard.h"

namespace host::window {

WindowKey WindowKeyOf(HostKey key) {
  switch (key) {
    case HostKey::kNone:
      return WindowKey::kNone;
    case HostKey::kFullscreen:
      return WindowKey::kFullscreen;
    case HostKey::kScreenshot:
      return WindowKey::kScreenshot;
    case HostKey::kRecord:
      return WindowKey::kRecord;
    case HostKey::kSaveReplay:
      return WindowKey::kSaveReplay;
    case HostKey::kHelp:
      return WindowKey::kHelp;
    case HostKey::kPause:
      return WindowKey::kPause;
    case HostKey::kMute:
      return WindowKey::kMute;
    case HostKey::kVolumeDown:
      return WindowKey::kVolumeDown;
    case HostKey::kVolumeUp:
      return WindowKey::kVolumeUp;
    case HostKey::kSlower:
      return WindowKey::kSlower;
    case HostKey::kFaster:
      return WindowKey::kFaster;
  }
  return WindowKey::kNone;
}

Key KeyOf(SDL_Scancode scancode) {
  // Both ends are shut out: the unknown code 0 and the count itself, so the cast sees only values
  // from 1 to SDL_NUM_SCANCODES - 1.
  return scancode > SDL_SCANCODE_UNKNOWN && scancode < SDL_NUM_SCANCODES
             ? static_cast<Key>(scancode)
             : Key::kNone;
}

KeyAction Keyboard::Handle(const SDL_KeyboardEvent& key) {
  // SDL's own key repeat is no new press of the key.
  if (key.repeat != 0) return {};
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
  KeyOutcome outcome = input_.OnKey(KeyOf(key.keysym.scancode), key.type == SDL_KEYDOWN, alt);
  return {WindowKeyOf(outcome.host), std::move(outcome.bytes), outcome.pressed};
}

}  // namespace host::window
