#pragma once

#include <string>

namespace host::window {

// Chooses SDL's video driver before its video starts: Wayland where a compositor is named by
// WAYLAND_DISPLAY and answers with a seat, X11 where DISPLAY names a server; SDL_VIDEODRIVER
// still decides when set. SDL would try X11 first, so a Wayland desktop got the window through
// Xwayland, blurred at any scale but 1; and it would try Wayland after a failed X11, whose library
// prints its own complaints. Gives false and a reason when no driver can work.
bool ChooseVideoDriver(std::string& error);

}  // namespace host::window
