#pragma once

// How the game's services reach the machine without the game seeing it: the one machine of the
// run, and its ports for the inline PortIn and PortOut.

#include <cstdint>

namespace platform {

class Machine;

namespace detail {
extern Machine* g_current;
std::uint8_t In(Machine& machine, std::uint16_t port);
void Out(Machine& machine, std::uint16_t port, std::uint8_t value);
}  // namespace detail

}  // namespace platform
