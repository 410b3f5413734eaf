#pragma once

#include <stdexcept>

namespace host::window {

// The window could not be opened after all, or could not be drawn into: the run ends with one
// line that says so and points to --headless.
struct WindowError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace host::window
