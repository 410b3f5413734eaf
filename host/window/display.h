#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "host/core/frame.h"

namespace host::window {

// How pictures reach the window. The renderer hands the scaling to the graphics card and waits
// for its refresh; the surface path scales on the processor, only where the picture changed,
// and is the cheaper one wherever OpenGL itself runs on the processor.
enum class DisplayPath { kSurface, kRenderer };

// The path for this machine: BOUNCE_DISPLAY=surface or renderer decides; otherwise the renderer
// when OpenGL has real hardware under it. Call it before SDL's video starts: the look at OpenGL
// is taken in a child process, which opens a display connection of its own.
DisplayPath ChooseDisplayPath();

class Display {
 public:
  virtual ~Display() = default;
  // Puts the frame in the window, redrawing only what differs from the last one shown unless the
  // window changed since. Gives false when there was nothing to draw.
  virtual bool Show(const Frame& frame) = 0;
  // The window was resized, exposed or switched to or from fullscreen.
  virtual void Invalidate() = 0;
  virtual const char* Name() const = 0;
};

std::unique_ptr<Display> MakeDisplay(SDL_Window* window, DisplayPath path, std::string& error);

}  // namespace host::window
