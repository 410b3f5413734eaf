#pragma once

#include <memory>
#include <string>

#include "host/session/options.h"
#include "host/session/session.h"
#include "host/window/window_error.h"

namespace host::window {

// The game in a window, in real time: the picture latched at each vertical retrace, the real
// keyboard as scan codes at port 60h, the speaker through the sound device, and the virtual
// clock held to the wall clock. Starts SDL's video; null and a one-line reason when there is no
// display. Attach throws WindowError when the window cannot be opened after all.
std::unique_ptr<FrontEnd> OpenWindowFrontEnd(const Options& options, std::string& error);

}  // namespace host::window
