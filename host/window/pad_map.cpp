/*
 * Works out from a pad's whole state which keys it holds at that moment. It keeps nothing between
 * calls, so presses and releases show only by comparing one result with the next.
 */
#include "host/window/pad_map.h"

#include <algorithm>

namespace host::window {

namespace {

struct ButtonKey {
  SDL_GameControllerButton button;
  SDL_Scancode key;
};

constexpr ButtonKey kButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_SCANCODE_LSHIFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_SCANCODE_RSHIFT},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_SCANCODE_LSHIFT},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_SCANCODE_RSHIFT},
    {SDL_CONTROLLER_BUTTON_START, SDL_SCANCODE_ESCAPE},
    {SDL_CONTROLLER_BUTTON_B, SDL_SCANCODE_ESCAPE},
};

}  // namespace

std::vector<SDL_Scancode> PadKeys(const PadState& pad) {
  std::vector<SDL_Scancode> keys;
  auto take = [&keys](SDL_Scancode key) {
    // Several inputs share a key: d-pad left and the left shoulder together still give one Left
    // Shift.
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  };
  for (const ButtonKey& b : kButtons) {
    if (pad.buttons[static_cast<std::size_t>(b.button)]) take(b.key);
  }
  // The threshold itself counts as a push. Stick and d-pad in opposite directions give both
  // Shifts.
  if (pad.leftX <= -kStickDeadZone) take(SDL_SCANCODE_LSHIFT);
  if (pad.leftX >= kStickDeadZone) take(SDL_SCANCODE_RSHIFT);
  return keys;
}

}  // namespace host::window
