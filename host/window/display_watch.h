#pragma once

#include <SDL_video.h>

namespace host::window {

// The X server can go away under the window (it ended, or a client such as xkill cut the
// connection), and another client can destroy the window. Xlib's own answer is a few lines and
// exit(1), which would lose the run's outputs; here the run ends instead as a stop signal ends
// it, with one line on standard error.

// Before SDL's video starts: Xlib's process-wide error handlers.
void WatchTheDisplay();
// Once the window exists: a lost connection no longer ends the process inside Xlib, and errors
// about this window mean it is gone.
void WatchTheWindow(SDL_Window* window);
// Whether the display or the window has gone away.
bool DisplayLost();

}  // namespace host::window
