#pragma once

// The PCX image loader: 256-colour PCX files, version 5, one byte per pixel in one plane, with
// the 769-byte palette trailer. An unusable file ends the program with a message; neither
// operation returns an error.

#include <cstdint>
#include <string_view>

#include "platform/vga_types.h"

namespace pcx {

// Fills `palette` from the file's trailer, each component divided by 4 for the 6-bit colour
// registers, and loads registers 0 to 255 from it when `apply` is true.
void LoadPcxPalette(std::string_view name, bool apply, platform::Palette& palette);

// Decodes the picture into the display window with its top-left pixel at (x, y), unclipped.
// The file's palette is not used and the colour registers are left alone.
void DrawPcx(std::string_view name, std::int16_t x, std::int16_t y);

// The loader's static storage as a DOS program finds it at its start: all zero. The program's
// start-up calls it, so that a host that starts the program again in one process gives it a
// fresh machine; a truncated picture is completed from the read buffer, which must not hold
// bytes of an earlier run.
void ZeroLoaderState();

}  // namespace pcx
