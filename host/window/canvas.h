#pragma once

#include <SDL.h>

#include <memory>
#include <vector>

namespace host::window {

// The pixels the processor path draws into, at the window's real size, and how they reach the
// screen.
class Canvas {
 public:
  virtual ~Canvas() = default;
  // The pixels to draw into, black, made anew for the window's size now; null when there is
  // none. Their format has whole bytes per channel.
  virtual SDL_Surface* Prepare() = 0;
  // Puts the rectangles drawn since the last Present, or all of the canvas, on the screen.
  virtual void Present(const std::vector<SDL_Rect>& rects, bool all) = 0;
};

// Wayland gives a window no framebuffer of its own, and SDL's stand-in is sized in points, not
// pixels: this canvas hands the compositor shared-memory buffers of the window's real pixels
// (with the buffer scale that makes them so), damaged only where the picture changed. Null when
// `window` is not on Wayland or its buffers cannot be had.
std::unique_ptr<Canvas> MakeWaylandCanvas(SDL_Window* window);

}  // namespace host::window
