#pragma once

#include <cstdint>
#include <deque>

#include "platform/types.h"

namespace platform {

// The keyboard controller's output latch at port 60h: it holds the last byte the keyboard sent
// until the next one arrives; reading it consumes nothing.
class Keyboard {
 public:
  static constexpr std::uint16_t kDataPort = 0x60;

  struct Arrival {
    Micros time;
    std::uint8_t code;
  };

  // Codes arrive in time order; a code scheduled before the last one is held back to it.
  void Schedule(Micros time, std::uint8_t code);
  bool HasPending() const { return !pending_.empty(); }
  Micros NextArrival() const { return pending_.front().time; }
  // Moves the next pending code into the latch and returns it.
  Arrival Deliver();

  std::uint8_t Latch() const { return latch_; }

 private:
  std::deque<Arrival> pending_;
  std::uint8_t latch_ = 0;
};

}  // namespace platform
