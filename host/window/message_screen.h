#pragma once

#include <functional>
#include <string_view>

#include "host/window/game_pads.h"
#include "host/window/keyboard.h"
#include "host/window/picture_window.h"

namespace host::window {

// After the program has ended with a message: the console text stays in the window until the
// player presses a key or a gamepad's button or closes the window, for a player who started the
// game without a terminal, or until a stop signal or the display going away. `last` is the frame
// on the screen before it. The window's own keys go to `act`, or else to the window.
void ShowMessageUntilKey(std::string_view console, const Frame& last, PictureWindow& window,
                         Keyboard& keyboard, GamePads& pads,
                         const std::function<void(WindowKey)>& act = {});

}  // namespace host::window
