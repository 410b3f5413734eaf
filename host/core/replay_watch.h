#pragma once

#include <cstdint>
#include <optional>

#include "host/core/replay.h"
#include "host/core/replay_run.h"
#include "platform/machine.h"

namespace host {

// A run that plays a replay for a front end that paces it: the replay's keys handed to the
// machine from the pacer one pace ahead, so that none is left waiting when the player takes
// over; the run ended where the replay ended; each checkpoint compared as it comes; and a
// recording of the run, which Share and Save give once the player has taken over. A seek is a
// fresh machine and a new watch from the seek's moment: the run up to it goes at full speed, and
// the checkpoints before it are not compared.
class ReplayWatch : public platform::MachineListener {
 public:
  // `replay` must outlive the watch. `check`: compare the checkpoints (a replay made of a link has
  // none to compare until they are made again). The recording hashes the frames from the last of
  // the replay's checkpoints before `from`, and takes the replay's own for those before.
  ReplayWatch(const Replay& replay, platform::Micros from, bool check = true);

  // Before the run: the switch-off of an exit or an "off" end with `endStatus`, and the keys due
  // by the pacer's first call at `next`. Gives the moment that call must come at, which a stop
  // end may bring forward.
  platform::Micros Start(platform::Machine& m, int endStatus, platform::Micros next);
  // The pacer's call at t, whose next call is meant for `next`: the keys due up to then, and at a
  // "stop" end PowerOff with the end's status at its very moment. Gives the moment the next call
  // must come at: `next`, or the stop's moment when that comes first.
  platform::Micros Pace(platform::Micros t, platform::Machine& m, platform::Micros next);

  // The player's keys from the pace at t on: no more of the replay's, nothing compared, and no
  // end but the program's own.
  void TakeOver(platform::Micros t, platform::Machine& m);
  bool TakenOver() const { return takenOver_.has_value(); }

  // The run has ended at `now`, by itself or at the replay's end: the end is compared. A run
  // stopped for anything else (a seek, a restart) is not.
  void Finish(platform::Micros now);
  // The first place where the run differs from the replay, while it is watched.
  const std::optional<ReplayMismatch>& Mismatch() const { return checker_.Mismatch(); }

  // The run so far, to the moment `now` of a pace: the program's own end if it has ended, else
  // stopped there.
  Replay Recorded(platform::Micros now) const { return recorder_.Upto(now); }
  // The run that reached the replay's end at `now`, recorded as ending there as the replay does
  // (an exit that did not come is the switch-off just after it).
  Replay Ended(platform::Micros now) const {
    return recorder_.Upto(now, replay_.end.how != ReplayEnd::How::kStop);
  }
  const ReplayChecker& Checker() const { return checker_; }
  // What Share and Save give: the replay watched, and once the player has taken over the run so
  // far, the new branch.
  Replay ToShare(platform::Micros now) const { return TakenOver() ? Recorded(now) : replay_; }

  void OnKey(platform::Micros t, std::uint8_t code) override;
  void OnRetraceStart(platform::Micros t, const platform::Machine& m) override;
  void OnSpeaker(platform::Micros t, double hz) override;
  void OnExit(platform::Micros t, std::uint8_t code) override;

 private:
  bool Checking() const { return check_ && !takenOver_; }

  const Replay& replay_;
  bool check_;
  ReplayChecker checker_;
  ReplayRecorder recorder_;
  int endStatus_ = 0;
  std::size_t nextKey_ = 0;
  std::optional<platform::Micros> takenOver_;
};

}  // namespace host
