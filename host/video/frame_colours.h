#pragma once

#include "host/core/frame.h"

namespace host::video {

// Whether the two frames show the same: every frame outside mode 13h is black.
bool LooksTheSame(const Frame& a, const Frame& b);

}  // namespace host::video
