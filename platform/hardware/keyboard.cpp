/*
 * Queues key codes by time and moves them one by one into the latch.
 */
#include "platform/hardware/keyboard.h"

namespace platform {

void Keyboard::Schedule(Micros time, std::uint8_t code) {
  if (!pending_.empty() && time < pending_.back().time) time = pending_.back().time;
  pending_.push_back({time, code});
}

// The queue must not be empty; check HasPending first.
Keyboard::Arrival Keyboard::Deliver() {
  const Arrival next = pending_.front();
  pending_.pop_front();
  latch_ = next.code;
  return next;
}

}  // namespace platform
