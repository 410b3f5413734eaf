#pragma once

#include <cstdint>

#include "host/frame.h"

namespace host::video {

// Whether the two frames show the same: every frame outside mode 13h is black.
bool LooksTheSame(const Frame& a, const Frame& b);

// The 8-bit RGB the screenshots give each of the 256 colours: the registers' 6-bit components
// widened, or all black outside mode 13h.
void ColourTable(const Frame& frame, std::uint8_t (*rgb)[3]);

}  // namespace host::video
