#include "host/core/replay_watch.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace host {

ReplayWatch::ReplayWatch(const Replay& replay, platform::Micros from, ReplayWatchOptions options)
    : replay_(replay),
      check_(options.check && !replay.checkpoints.empty()),
      hold_(options.holdAtEnd),
      checker_(replay, from),
      recorder_(options.pictures ? std::move(*options.pictures) : replay.pictures, replay.heapBytes,
                replay, from) {}

platform::Micros ReplayWatch::SeekLimit(const Replay& replay, platform::Micros t) {
  const ReplayEnd& end = replay.end;
  if (end.how == ReplayEnd::How::kExit) return std::min(t, end.at > 0 ? end.at - 1 : 0);
  return std::min(t, end.at);
}

bool ReplayWatch::EndsAtAPace() const {
  const ReplayEnd& end = replay_.end;
  if (hold_) return end.how != ReplayEnd::How::kExit;
  return end.how == ReplayEnd::How::kStop && end.at > 0;
}

platform::Micros ReplayWatch::Start(platform::Machine& m, int endStatus, platform::Micros next) {
  endStatus_ = endStatus;
  const ReplayEnd& end = replay_.end;
  if (!hold_) {
    // A program that has not ended by the moment after its replay's exit differs from it.
    if (end.how == ReplayEnd::How::kExit) m.PowerOffAt(end.at + 1, endStatus);
    // Stopped at power-on, the program never ran.
    if (end.how == ReplayEnd::How::kOff || (end.how == ReplayEnd::How::kStop && end.at == 0)) {
      m.PowerOffAt(end.at, endStatus);
    }
  }
  // The first call at the end's moment when that comes first; an end at power-on is held at
  // the first call.
  const platform::Micros now = m.Now();
  if (EndsAtAPace() && end.at > now && end.at < next) next = end.at;
  for (; nextKey_ < replay_.keys.size() && replay_.keys[nextKey_].at <= next; ++nextKey_) {
    m.ScheduleKey(replay_.keys[nextKey_].at, replay_.keys[nextKey_].code);
  }
  return next;
}

platform::Micros ReplayWatch::Pace(platform::Micros t, platform::Machine& m,
                                   platform::Micros next) {
  if (takenOver_) return next;
  const ReplayEnd& end = replay_.end;
  const bool atAPace = EndsAtAPace();
  if (atAPace && t >= end.at) {
    if (!hold_) throw platform::PowerOff{endStatus_};
    if (!atEnd_) Finish(t);
    atEnd_ = true;
    return next;
  }
  // A call at the end's very moment, after everything of it.
  if (atAPace && end.at < next) next = end.at;
  // Keys at the next call's moment reach port 60h before it.
  for (; nextKey_ < replay_.keys.size() && replay_.keys[nextKey_].at <= next; ++nextKey_) {
    m.ScheduleKey(replay_.keys[nextKey_].at, replay_.keys[nextKey_].code);
  }
  return next;
}

void ReplayWatch::TakeOver(platform::Micros t, platform::Machine& m) {
  if (takenOver_) return;
  takenOver_ = t;
  if (!hold_) m.PowerOffAt(std::numeric_limits<platform::Micros>::max(), 0);
}

void ReplayWatch::Finish(platform::Micros now) {
  if (!Checking() || finished_) return;
  finished_ = true;
  checker_.Finish(now);
}

void ReplayWatch::OnKey(platform::Micros t, std::uint8_t code) { recorder_.OnKey(t, code); }

void ReplayWatch::OnRetraceStart(platform::Micros t, const platform::Machine& m) {
  if (Checking()) checker_.OnRetraceStart(t, m);
  recorder_.OnRetraceStart(t, m);
}

void ReplayWatch::OnSpeaker(platform::Micros t, double hz) {
  if (Checking()) checker_.OnSpeaker(t, hz);
  recorder_.OnSpeaker(t, hz);
}

void ReplayWatch::OnExit(platform::Micros t, std::uint8_t code) {
  if (Checking()) checker_.OnExit(t, code);
  recorder_.OnExit(t, code);
}

}  // namespace host
