#pragma once

#include <SDL_scancode.h>

#include <array>
#include <cstdint>

namespace host::window {

// The bytes a PC keyboard sends for one key event in scan code set 1, as the keyboard
// controller hands them to port 60h.
struct ScanBytes {
  std::array<std::uint8_t, 6> bytes{};
  std::uint8_t count = 0;
};

// Make codes on key down, make + 80h on key up, with the E0h prefix for the keys that came with
// the enhanced keyboard. Print Screen and Pause send their long sequences; Pause sends nothing
// when it comes up. Keys a PC keyboard does not have give no bytes.
ScanBytes KeyDownBytes(SDL_Scancode key);
ScanBytes KeyUpBytes(SDL_Scancode key);

}  // namespace host::window
