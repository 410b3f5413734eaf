#pragma once

#include <cstdint>

namespace platform {

// Virtual time: microseconds since the program started.
using Micros = std::uint64_t;

}  // namespace platform
