#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace host {

struct KeyEvent {
  platform::Micros at;
  std::uint8_t code;
};

// Lines of "MS CODE": from MS milliseconds (a fraction allowed) port 60h holds CODE, two hex
// digits. Blank lines and '#' comments are allowed; times must not decrease. On a fault gives
// false and "line N: what is wrong" in `error`.
bool ParseKeyScript(std::string_view text, std::vector<KeyEvent>& events, std::string& error);

// One line of the same format, so that a recording replays exactly.
std::string FormatKeyEvent(const KeyEvent& event);

}  // namespace host
