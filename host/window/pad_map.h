#pragma once

#include <SDL_gamecontroller.h>
#include <SDL_scancode.h>

#include <array>
#include <vector>

namespace host::window {

// What the map reads of a game controller: its buttons, by SDL's names, and the left stick's
// horizontal axis (-32768 to 32767).
struct PadState {
  std::array<bool, SDL_CONTROLLER_BUTTON_MAX> buttons{};
  Sint16 leftX = 0;
};

// Sticks rest near the middle and wander a little; only a clear push moves the paddle. The same
// 0.4 of the travel as the web page's.
inline constexpr Sint16 kStickDeadZone = 13107;

// The keys a pad holds, each once, in the order of the map: d-pad, shoulder buttons and the left
// stick hold Left or Right Shift, Start and B hold Esc. The web page maps its pads alike.
std::vector<SDL_Scancode> PadKeys(const PadState& pad);

}  // namespace host::window
