/*
 * Checks PadKeys, which turns one snapshot of a pad into the list of keyboard keys that it holds
 * down. Each row builds a PadState from pressed buttons and a left stick position and compares the
 * whole list, so a missing key, an extra one or a repeated one fails alike.
 */
#include "host/window/pad_map.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using host::window::kStickDeadZone;
using host::window::PadKeys;
using host::window::PadState;

// SDL's button value is the index into buttons; those not listed keep PadState's default.
PadState Pad(std::initializer_list<SDL_GameControllerButton> pressed, Sint16 leftX = 0) {
  PadState pad;
  for (const SDL_GameControllerButton b : pressed) pad.buttons[static_cast<std::size_t>(b)] = true;
  pad.leftX = leftX;
  return pad;
}

constexpr SDL_Scancode kLeft = SDL_SCANCODE_LSHIFT;
constexpr SDL_Scancode kRight = SDL_SCANCODE_RSHIFT;
constexpr SDL_Scancode kEsc = SDL_SCANCODE_ESCAPE;

TEST(PadMap, ButtonsAndTheStickHoldTheGamesKeys) {
  struct Case {
    const char* name;
    PadState pad;
    std::vector<SDL_Scancode> keys;
  };
  // The dead zone's edge counts as pushed: -kStickDeadZone holds Left Shift, one step nearer the
  // centre holds nothing. The full left push is -32768, which has no positive twin in 16 bits, so
  // it is tested apart from 32767.
  const Case cases[] = {
      {"nothing", Pad({}), {}},
      {"d-pad left", Pad({SDL_CONTROLLER_BUTTON_DPAD_LEFT}), {kLeft}},
      {"d-pad right", Pad({SDL_CONTROLLER_BUTTON_DPAD_RIGHT}), {kRight}},
      {"left shoulder", Pad({SDL_CONTROLLER_BUTTON_LEFTSHOULDER}), {kLeft}},
      {"right shoulder", Pad({SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}), {kRight}},
      {"Start", Pad({SDL_CONTROLLER_BUTTON_START}), {kEsc}},
      {"B", Pad({SDL_CONTROLLER_BUTTON_B}), {kEsc}},
      {"A, X, Y, Back, Guide, the sticks' buttons and the d-pad's up and down",
       Pad({SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
            SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_GUIDE,
            SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK,
            SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN}),
       {}},
      {"the stick just inside the dead zone", Pad({}, -(kStickDeadZone - 1)), {}},
      {"the stick pushed left past it", Pad({}, -kStickDeadZone), {kLeft}},
      {"the stick pushed right all the way", Pad({}, 32767), {kRight}},
      {"the stick pushed left all the way", Pad({}, -32768), {kLeft}},
      {"d-pad left and the stick left: one key",
       Pad({SDL_CONTROLLER_BUTTON_DPAD_LEFT}, -32768),
       {kLeft}},
      {"d-pad left and the right shoulder: both keys",
       Pad({SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}),
       {kLeft, kRight}},
      {"Start and B: one Esc", Pad({SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_B}), {kEsc}},
  };
  // Vectors compare in order, so Left must come before Right when both are held, and two inputs
  // for one key must give a single entry.
  for (const Case& c : cases) EXPECT_EQ(PadKeys(c.pad), c.keys) << c.name;
}

}  // namespace
