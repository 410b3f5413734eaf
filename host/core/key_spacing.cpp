/*
 * Schedules each key byte at the later of the time asked for and one byte time after the byte
 * before, so bytes struck together queue up.
 */
#include "host/core/key_spacing.h"

#include <algorithm>

#include "platform/machine.h"

namespace host {

platform::Micros KeySpacing::Send(platform::Machine& machine, platform::Micros at,
                                  std::uint8_t code) {
  const platform::Micros when = std::max(at, next_);
  machine.ScheduleKey(when, code);
  next_ = when + platform::Keyboard::kByteTime;
  return when;
}

}  // namespace host
