#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/core/replay.h"
#include "host/core/replay_run.h"
#include "platform/machine.h"

namespace host {

// How a front end watches a replay (ReplayWatch).
struct ReplayWatchOptions {
  // Compare the checkpoints (a replay made of a link has none to compare until they are made
  // again, and a front end that has said a mismatch need not hear it again after a seek).
  bool check = true;
  // At a stop or switch-off end the run holds still for the front end (AtEnd), which may seek or
  // play on from there, instead of being switched off; nothing switches off a program that runs
  // past its replay's exit.
  bool holdAtEnd = false;
  // What the recording names as the pictures it was made over: the replay's unless given.
  std::optional<std::vector<ReplayPicture>> pictures;
};

// A run that plays a replay for a front end that paces it: the replay's keys handed to the
// machine from the pacer one pace ahead, so that none is left waiting when the player takes
// over; the run ended where the replay ended; each checkpoint compared as it comes; and a
// recording of the run, which Share and Save give once the player has taken over. A seek is a
// fresh machine and a new watch from the seek's moment: the run up to it goes at full speed, and
// the checkpoints before it are not compared.
class ReplayWatch : public platform::MachineListener {
 public:
  // `replay` must outlive the watch. The recording hashes the frames from the last of the
  // replay's checkpoints before `from`, and takes the replay's own for those before.
  ReplayWatch(const Replay& replay, platform::Micros from, ReplayWatchOptions options = {});

  // Where a seek to t may go: no later than the replay's end, or, for a program that ends by
  // itself, than just before it, so that there is a run to see.
  static platform::Micros SeekLimit(const Replay& replay, platform::Micros t);

  // Before the run: the switch-off of an exit or an "off" end with `endStatus` (unless holding),
  // and the keys due by the pacer's first call at `next`. Gives the moment that call must come
  // at, which the end may bring forward.
  platform::Micros Start(platform::Machine& m, int endStatus, platform::Micros next);
  // The pacer's call at t, whose next call is meant for `next`: the keys due up to then, and at a
  // "stop" end PowerOff with the end's status at its very moment (or, holding, AtEnd from then
  // on, the end compared). Gives the moment the next call must come at: `next`, or the end's
  // moment when that comes first.
  platform::Micros Pace(platform::Micros t, platform::Machine& m, platform::Micros next);
  // Holding at the end: the run has reached the replay's stop or switch-off while watched.
  bool AtEnd() const { return atEnd_; }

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
  const ReplayRecorder& Recording() const { return recorder_; }
  // What Share and Save give: the replay watched, and once the player has taken over the run so
  // far, the new branch.
  Replay ToShare(platform::Micros now) const { return TakenOver() ? Recorded(now) : replay_; }

  void OnKey(platform::Micros t, std::uint8_t code) override;
  void OnRetraceStart(platform::Micros t, const platform::Machine& m) override;
  void OnSpeaker(platform::Micros t, double hz) override;
  void OnExit(platform::Micros t, std::uint8_t code) override;

 private:
  bool Checking() const { return check_ && !takenOver_; }
  // Whether the run ends (or holds) at a moment of the pacer's choosing.
  bool EndsAtAPace() const;

  const Replay& replay_;
  bool check_;
  bool hold_;
  bool atEnd_ = false;
  bool finished_ = false;
  ReplayChecker checker_;
  ReplayRecorder recorder_;
  int endStatus_ = 0;
  std::size_t nextKey_ = 0;
  std::optional<platform::Micros> takenOver_;
};

}  // namespace host
