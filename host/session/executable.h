#pragma once

#include <filesystem>

namespace host {

// This process's executable, or an empty path when the system does not say. What the program
// takes from disk besides its input (the installed pictures, the encoders' module) is found
// from here, never from the current directory or the environment.
std::filesystem::path ExecutablePath();

}  // namespace host
