#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/session/options.h"
#include "host/session/session.h"
#include "host/session/settings_file.h"
#include "host/window/display_probe.h"
#include "host/window/window_error.h"

namespace host::window {

// Starts SDL's video on the display that the environment names, and gives the way to draw on it;
// nothing and a one-line reason when there is no display.
std::optional<DisplayPath> OpenDisplay(std::string& error);

// The game in a window, in real time: the picture latched at each vertical retrace, the real
// keyboard as scan codes at port 60h, the speaker through the sound device, and the virtual
// clock held to the wall clock. After OpenDisplay. What the player changes with the window's keys
// is kept in `settings`, when there is one. Attach throws WindowError when the window cannot be
// opened after all.
std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const Options& options, DisplayPath path,
                                             SettingsFile* settings);

}  // namespace host::window
