#pragma once

#include <SDL_video.h>

#include <optional>

namespace host::window {

// What the display server itself says of the window. SDL's own idea of its size follows what SDL
// asked for, which no one may have answered: without a window manager a request for fullscreen
// changes SDL's size and leaves the window as it was.
struct WindowSize {
  int w = 0;
  int h = 0;
  bool operator==(const WindowSize&) const = default;
};

// The window's size on the X server, in pixels; nothing on other systems, where SDL's is taken.
std::optional<WindowSize> ServerWindowSize(SDL_Window* window);

// Whether a window manager is there to make the window fullscreen when asked: on X, one that says
// so on the root window (EWMH's _NET_SUPPORTED with _NET_WM_STATE_FULLSCREEN, from a manager
// that _NET_SUPPORTING_WM_CHECK finds running). Elsewhere the desktop always does.
bool WindowManagerDoesFullscreen(SDL_Window* window);

}  // namespace host::window
