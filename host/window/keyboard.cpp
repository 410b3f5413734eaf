#include "host/window/keyboard.h"

namespace host::window {

namespace {

WindowKey WindowKeyOf(const SDL_Keysym& key) {
  const bool alt = (key.mod & KMOD_ALT) != 0;
  if (key.scancode == SDL_SCANCODE_F11 ||
      (alt && (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER))) {
    return WindowKey::kFullscreen;
  }
  if (key.scancode == SDL_SCANCODE_F12) return WindowKey::kScreenshot;
  if (key.scancode == SDL_SCANCODE_F10) return WindowKey::kRecord;
  return WindowKey::kNone;
}

bool IsModifier(SDL_Scancode key) {
  switch (key) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

}  // namespace

KeyAction Keyboard::Handle(const SDL_KeyboardEvent& key) {
  // The host's own key repeat is not passed on. A PC keyboard's typematic repeat would resend
  // the make code of the last key pressed, which leaves port 60h as it was, and stops when that
  // key is let go, so the game reads the same codes without it.
  if (key.repeat != 0) return {};
  const SDL_Scancode sc = key.keysym.scancode;
  KeyAction action;
  if (key.type == SDL_KEYDOWN) {
    action.window = WindowKeyOf(key.keysym);
    if (action.window != WindowKey::kNone) {
      swallowed_.insert(sc);
      return action;
    }
    if (keys_.Holds(HeldKeys::kKeyboard, sc)) return action;
    // Nothing when a pad holds the key already: one keyboard has one of each.
    action.bytes = keys_.Press(HeldKeys::kKeyboard, sc);
    action.pressed = !IsModifier(sc);
    return action;
  }
  if (swallowed_.erase(sc) != 0) return action;
  action.bytes = keys_.Release(HeldKeys::kKeyboard, sc);
  return action;
}

std::vector<std::uint8_t> Keyboard::ReleaseAll() { return keys_.ReleaseAll(HeldKeys::kKeyboard); }

}  // namespace host::window
