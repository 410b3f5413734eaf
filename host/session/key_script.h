#pragma once

#include <cstddef>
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

// A key script is read whole before the run; past these it is taken for something else.
inline constexpr std::size_t kMaxKeyScriptBytes = 64u << 20;
inline constexpr std::size_t kMaxKeyLineBytes = 4096;

// Lines of "MS CODE": from MS milliseconds (a fraction allowed) port 60h holds CODE, two hex
// digits. Blank lines and '#' comments are allowed; times must not decrease, and go up to the
// clock's last moment, 18446744073709551.615 ms, which FormatKeyEvent writes as it reads. A UTF-8
// byte-order mark at the start is skipped, and carriage returns before a line feed are part of the
// line end. On a fault gives false and "line N: what is wrong" in `error`.
bool ParseKeyScript(std::string_view text, std::vector<KeyEvent>& events, std::string& error);

// Reads and parses the file at `path`: a file or a pipe, not a directory or a device. On a fault
// gives false and one line that names the file.
bool ReadKeyScript(const std::string& path, std::vector<KeyEvent>& events, std::string& error);

// One line of the same format, so that a recording replays exactly.
std::string FormatKeyEvent(const KeyEvent& event);

}  // namespace host
