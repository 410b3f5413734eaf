#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/replay.h"
#include "host/core/replay_run.h"
#include "platform/machine.h"

namespace host::window {

// A replay watched in the window: its keys fed to each machine of the run as the virtual clock
// passes them, a check of the run against it, and the seeks, which start the run again from
// power-on to a moment. A take-over ends the watching: the player's keys go on from there.
class ReplayWatch {
 public:
  explicit ReplayWatch(const Replay& replay) : replay_(replay) {}

  const Replay& Watched() const { return replay_; }
  platform::Micros Length() const { return replay_.end.at; }
  // Where a seek goes to, within the replay: no later than its end, or, for a program that ends
  // by itself, no later than just before its end, so that the run is there to be seen.
  platform::Micros Held(platform::Micros t) const;

  // A new machine of the run, from power-on: the keys before the seek's moment at once, the
  // checker from there on.
  void Attach(platform::Machine& m);
  platform::Micros Target() const { return target_; }
  void SeekTo(platform::Micros t) { target_ = Held(t); }

  // The replay's keys due before `until`, while it is watched. Fed a pace ahead, so that a
  // take-over leaves none of them on the way.
  void Feed(platform::Machine& m, platform::Micros until);
  bool Watching() const { return !takenOver_; }
  void TakeOver() { takenOver_ = true; }

  // Whether the run stands at the replay's end at t (one stopped or switched off there: a
  // program that ends by itself ends the run). The end is then compared.
  bool AtEnd(platform::Micros t);
  // The first mismatch, once.
  std::optional<ReplayMismatch> TakeMismatch();
  // The program ended by itself at t: its end is compared.
  void Ended(platform::Micros t);

 private:
  Replay replay_;
  std::unique_ptr<ReplayChecker> checker_;
  std::size_t nextKey_ = 0;
  platform::Micros target_ = 0;
  bool takenOver_ = false;
  bool told_ = false;
  bool finished_ = false;
};

}  // namespace host::window
