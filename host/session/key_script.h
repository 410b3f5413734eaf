#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/core/key_lines.h"

namespace host {

// A key script is read whole before the run; past this it is taken for something else.
inline constexpr std::size_t kMaxKeyScriptBytes = 64u << 20;

// Reads the whole file at `path` into `text`: a file or a pipe of at most `maxBytes`, not a
// directory or a device. On a fault gives false and one line that names `option`, the file and
// why it is not `kind` ("a key script").
bool ReadScriptFile(const std::string& option, const std::string& path, const std::string& kind,
                    std::size_t maxBytes, std::string& text, std::string& error);

// Reads and parses the file at `path`: a file or a pipe, not a directory or a device. On a fault
// gives false and one line that names the file.
bool ReadKeyScript(const std::string& path, std::vector<KeyEvent>& events, std::string& error);

}  // namespace host
