#pragma once

// The keyboard controller's output buffer, as a program that reads it directly sees it.
//
//   60h read   the last byte the keyboard sent: a make code when a key goes down, make + 80h
//              when it comes up, E0h before the codes of the enhanced keys; reads consume nothing
//
// Left out: commands to the keyboard (60h write) and the controller's status and command port
// 64h. The BIOS's own keyboard interrupt takes each byte off the controller; a program that reads
// port 60h sees the latch all the same.

#include <cstdint>
#include <deque>

#include "platform/types.h"

namespace platform {

// The latch holds the last byte until the next one arrives.
class Keyboard {
 public:
  static constexpr std::uint16_t kDataPort = 0x60;
  // The bytes of one key's sequence follow each other at the serial line's pace: 11 bits at a
  // clock of 10 to 16.7 kHz, about a millisecond a byte.
  static constexpr Micros kByteTime = 1000;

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

  // Port 60h as the program reads it: false for any other port.
  bool Read(std::uint16_t port, std::uint8_t& value) const {
    if (port != kDataPort) return false;
    value = latch_;
    return true;
  }

 private:
  std::deque<Arrival> pending_;
  std::uint8_t latch_ = 0;
};

}  // namespace platform
