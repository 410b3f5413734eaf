#pragma once

#include <array>
#include <cstdint>

#include "platform/types.h"
#include "platform/vga_types.h"

namespace host::window {

// One picture as the monitor showed it: the display memory and the colour registers latched
// together at the start of a vertical retrace.
struct Frame {
  platform::Micros at = 0;
  std::uint64_t serial = 0;  // 0: nothing latched yet
  std::uint8_t mode = 0;
  platform::PixelBuffer pixels{};
  std::uint8_t dac[256][3] = {};
};

}  // namespace host::window
