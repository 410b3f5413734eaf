/*
 * Feeds a replay's keys to a machine and has a checker compare the run with it. After SeekTo,
 * Attach needs a new machine; Feed then goes on from nextKey_, so each key is scheduled once per
 * machine, until a take-over.
 */
#include "host/window/replay_watch.h"

#include <algorithm>

namespace host::window {

platform::Micros ReplayWatch::Held(platform::Micros t) const {
  const platform::Micros end = replay_.end.at;
  // An end at 5000 holds an exit replay at 4999 and other replays at 5000; an end of 0 stays 0.
  if (replay_.end.how == ReplayEnd::How::kExit) return std::min(t, end > 0 ? end - 1 : 0);
  return std::min(t, end);
}

void ReplayWatch::Attach(platform::Machine& m) {
  nextKey_ = 0;
  finished_ = false;
  while (nextKey_ < replay_.keys.size() && replay_.keys[nextKey_].at < target_) {
    m.ScheduleKey(replay_.keys[nextKey_].at, replay_.keys[nextKey_].code);
    ++nextKey_;
  }
  checker_ = std::make_unique<ReplayChecker>(replay_, target_);
  // told_ outlives a seek, so once a mismatch has been taken no later machine is checked.
  if (!told_) m.AddListener(checker_.get());
}

void ReplayWatch::Feed(platform::Machine& m, platform::Micros until) {
  if (takenOver_) return;
  while (nextKey_ < replay_.keys.size() && replay_.keys[nextKey_].at < until) {
    m.ScheduleKey(replay_.keys[nextKey_].at, replay_.keys[nextKey_].code);
    ++nextKey_;
  }
}

bool ReplayWatch::AtEnd(platform::Micros t) {
  if (takenOver_ || replay_.end.how == ReplayEnd::How::kExit || t < replay_.end.at) return false;
  if (!finished_ && checker_) checker_->Finish(t);
  finished_ = true;
  return true;
}

void ReplayWatch::Ended(platform::Micros t) {
  if (takenOver_ || finished_ || !checker_) return;
  checker_->Finish(t);
  finished_ = true;
}

std::optional<ReplayMismatch> ReplayWatch::TakeMismatch() {
  if (told_ || takenOver_ || !checker_ || !checker_->Mismatch()) return std::nullopt;
  told_ = true;
  return checker_->Mismatch();
}

}  // namespace host::window
