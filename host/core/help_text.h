#pragma once

#include <string>
#include <vector>

#include "host/core/bindings.h"

namespace host {

// What the help shows besides the keys: the settings in force now.
struct HelpState {
  Bindings bindings = DefaultBindings();
  int speed = 100;
  int volume = 40;
  bool mute = false;
  bool pauseOnFocusLoss = true;
  bool touch = false;         // the page's touch zones are there to tell of
  std::string settingsWhere;  // where the settings are kept, or empty
};

// The widest line HelpLines gives: the window's smallest picture holds 38 characters of its font
// beside the panel's margins.
inline constexpr std::size_t kHelpColumns = 38;

// The help, a line at a time: the keys, the pad's buttons (and the touch zones) that play as the
// bindings have them, the host's own keys, and the settings now.
std::vector<std::string> HelpLines(const HelpState& state);

// An input as a player reads it: "Left Shift", "A", "Left arrow", "pad Start", "touch Esc".
std::string ShownInputName(const Input& input);

}  // namespace host
