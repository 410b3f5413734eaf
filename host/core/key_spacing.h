#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {
class Machine;
}  // namespace platform

namespace host {

// A person's key events on their way to port 60h: each byte no sooner than the keyboard's byte
// time after the one before it, so that the bytes of one key, and keys struck together, each get a
// moment of their own for the program to read them in.
class KeySpacing {
 public:
  // Schedules the byte at virtual time `at`, or later if the byte before it is still on the
  // line; gives the time it reaches port 60h.
  platform::Micros Send(platform::Machine& machine, platform::Micros at, std::uint8_t code);

 private:
  platform::Micros next_ = 0;
};

}  // namespace host
