#pragma once

#include <cstdint>
#include <functional>

#include "platform/types.h"

namespace host {

// Holds the virtual clock to a wall clock that the front end gives it: microseconds of a clock
// that only goes forward (the window's steady clock, the page's animation frames). The machine
// may run behind the wall (a slow start, a stalled window, a hidden tab) and then catches up at
// full speed; past `maxLag` it gives the time up instead, so that the game slows for a moment
// rather than racing through a burst of frames.
//
// The two clocks meet at one anchor, a virtual moment and the wall time that stands for it, and
// every mapping between them goes through WallOf and VirtualOf. A pause is the anchor set again
// when play goes on (Start), the virtual clock having stood still while the wall went on. Slower
// play is a speed below 100%: from the anchor on, a virtual microsecond takes 100 / speed of the
// wall's.
class WallPacing {
 public:
  using WallClock = std::function<std::uint64_t()>;

  WallPacing(WallClock wall, platform::Micros maxLag);

  // Virtual time t stands at the wall's now from here on: at the start, and after a pause.
  void Start(platform::Micros t);
  // From virtual time t on (the machine's present), the virtual clock runs at `percent` of the
  // wall's, from 1 to 100.
  void SetSpeed(platform::Micros t, int percent);
  int Speed() const { return percent_; }
  // For a front end that sleeps: how long, so that the wall reaches virtual time t.
  std::uint64_t SleepFor(platform::Micros t);
  // For a front end that is woken (the page's animation frames): the virtual moment that the
  // wall has reached, up to which a machine now at t may run.
  platform::Micros Reached(platform::Micros t);

  // The wall time that stands for virtual time t, and the virtual time of a wall time (a key's
  // moment), never before the run's start.
  std::uint64_t WallOf(platform::Micros t) const;
  platform::Micros VirtualOf(std::uint64_t wall) const;
  std::uint64_t WallNow() const { return wall_(); }
  std::uint64_t TimeGivenUp() const { return givenUp_; }

 private:
  // The virtual moment the wall stands for now; a lag behind it past maxLag given up first.
  platform::Micros Catch(platform::Micros t, std::uint64_t wallNow);

  WallClock wall_;
  platform::Micros maxLag_;
  platform::Micros virtualAt_ = 0;
  std::uint64_t wallAt_ = 0;
  std::uint64_t givenUp_ = 0;
  int percent_ = 100;
};

}  // namespace host
