#pragma once

#include <string>

namespace host::window {

// The first of "bounce-0001.png", "bounce-0002.png", ... that does not exist yet in `dir`,
// numbering on past the highest one there so that a deleted shot's name is not reused.
std::string NextScreenshotName(const std::string& dir);

// The same for another kind of file, such as ".mp4": each kind is numbered on its own.
std::string NextNumberedName(const std::string& dir, const std::string& extension);

}  // namespace host::window
