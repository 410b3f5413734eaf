/*
 * Fills the pixel table for the colour registers and makes the display, falling back from the
 * renderer to the surface path.
 */
#include "host/window/display.h"

#include "host/window/display_parts.h"

namespace host::window {

void ColourTable(const Frame& frame, const SDL_PixelFormat* format, std::uint32_t* table) {
  const RgbColors shown = frame.ShownColors();
  // The caller's table must have room for every entry of ShownColors, as no size is passed.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    table[i] = SDL_MapRGB(format, shown[i][0], shown[i][1], shown[i][2]);
  }
}

std::unique_ptr<Display> MakeDisplay(SDL_Window* window, DisplayPath path, std::string& error) {
  if (path == DisplayPath::kRenderer) {
    if (auto display = MakeRendererDisplay(window, error)) return display;
  }
  return MakeSurfaceDisplay(window, error);
}

}  // namespace host::window
