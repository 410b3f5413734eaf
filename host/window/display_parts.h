#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "host/core/frame.h"
#include "host/window/display.h"

// What the two displays share, and how each is made; MakeDisplay chooses between them.
namespace host::window {

// 32-bit pixels for the 256 colour registers, black outside mode 13h as on the monitor.
void ColourTable(const Frame& frame, const SDL_PixelFormat* format, std::uint32_t* table);

// The processor path. Where the window system gives the window a framebuffer of its own (X11),
// it draws there; on Wayland into shared-memory buffers of the window's real pixels. Null and the
// reason when neither can be had.
std::unique_ptr<Display> MakeSurfaceDisplay(SDL_Window* window, std::string& error);

// The graphics card's path; null and the reason when SDL has no renderer for the window.
std::unique_ptr<Display> MakeRendererDisplay(SDL_Window* window, std::string& error);

}  // namespace host::window
