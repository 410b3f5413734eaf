#pragma once

#include <SDL_video.h>

namespace host::window {

// The X server can go away under the window (it ended, or a client such as xkill cut the
// connection), and another client can destroy the window. Xlib's own answer is a few lines and
// exit(1), which would lose the run's outputs; here the run ends instead as a stop signal ends
// it, with one line on standard error. A Wayland compositor that goes away is heard the same way:
// SDL then reports a quit, and the connection holds the error.

// Before SDL's video starts: Xlib's process-wide error handlers, when SDL is to use X11.
void WatchTheDisplay();
// Once the window exists, on X11: a lost connection no longer ends the process inside Xlib, and
// errors about this window mean it is gone. On Wayland: the connection is the one looked at.
void WatchTheWindow(SDL_Window* window);
// Whether the display or the window has gone away.
bool DisplayLost();

}  // namespace host::window
