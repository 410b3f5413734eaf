#include "host/core/replay_watch.h"

#include <limits>

namespace host {

ReplayWatch::ReplayWatch(const Replay& replay, platform::Micros from, bool check)
    : replay_(replay),
      check_(check && !replay.checkpoints.empty()),
      checker_(replay, from),
      recorder_(replay.pictures, replay.heapBytes, replay, from) {}

platform::Micros ReplayWatch::Start(platform::Machine& m, int endStatus, platform::Micros next) {
  endStatus_ = endStatus;
  const ReplayEnd& end = replay_.end;
  // A program that has not ended by the moment after its replay's exit differs from it.
  if (end.how == ReplayEnd::How::kExit) m.PowerOffAt(end.at + 1, endStatus);
  // Stopped at power-on, the program never ran.
  if (end.how == ReplayEnd::How::kOff || (end.how == ReplayEnd::How::kStop && end.at == 0)) {
    m.PowerOffAt(end.at, endStatus);
  }
  return Pace(0, m, next);
}

platform::Micros ReplayWatch::Pace(platform::Micros t, platform::Machine& m,
                                   platform::Micros next) {
  if (takenOver_) return next;
  const ReplayEnd& end = replay_.end;
  const bool stops = end.how == ReplayEnd::How::kStop && end.at > 0;
  if (stops && t >= end.at) throw platform::PowerOff{endStatus_};
  // A call at the stop's very moment, after everything of it.
  if (stops && end.at < next) next = end.at;
  // Keys at the next call's moment reach port 60h before it.
  for (; nextKey_ < replay_.keys.size() && replay_.keys[nextKey_].at <= next; ++nextKey_) {
    m.ScheduleKey(replay_.keys[nextKey_].at, replay_.keys[nextKey_].code);
  }
  return next;
}

void ReplayWatch::TakeOver(platform::Micros t, platform::Machine& m) {
  if (takenOver_) return;
  takenOver_ = t;
  m.PowerOffAt(std::numeric_limits<platform::Micros>::max(), 0);
}

void ReplayWatch::Finish(platform::Micros now) {
  if (Checking()) checker_.Finish(now);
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
