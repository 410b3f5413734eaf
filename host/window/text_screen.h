#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/frame.h"

namespace host::window {

inline constexpr int kGlyphSize = 8;
inline constexpr int kTextColumns = 40;
inline constexpr int kTextRows = 25;

// An 8 x 8 cell of the window's own font, one byte a row from the top, bit 7 the leftmost dot.
// Characters outside printable ASCII show as a hollow box.
std::array<std::uint8_t, kGlyphSize> Glyph(char c);

// The console text cut into lines of at most `columns` characters, broken at spaces where a
// word fits on the next line; carriage returns are dropped and tabs become spaces.
std::vector<std::string> WrapConsoleText(std::string_view text, int columns);

// A 40 x 25 text screen in the 320 x 200 mode: the last lines of the console text, and at the
// bottom a line telling the player how to close the window.
void DrawTextScreen(std::string_view text, Frame& frame);

}  // namespace host::window
