#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "host/core/frame.h"
#include "host/window/display_probe.h"
#include "host/window/overlay.h"

namespace host::window {

class Display {
 public:
  virtual ~Display() = default;
  // Puts `frame` in the window, and `overlay` over it. `shown` is what the window shows now
  // (serial 0: nothing yet); only what differs from it is redrawn, and the overlay's bands,
  // unless the window changed since. Gives false when there was nothing to draw, or the window
  // cannot be drawn into at its size.
  virtual bool Show(const Frame& frame, const Frame& shown, const Overlay& overlay) = 0;
  // The window was resized, exposed or switched to or from fullscreen.
  virtual void Invalidate() = 0;
  virtual const char* Name() const = 0;
};

std::unique_ptr<Display> MakeDisplay(SDL_Window* window, DisplayPath path, std::string& error);

}  // namespace host::window
