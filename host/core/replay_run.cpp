/*
 * Turns a run's frames, sounds, keys and exit into a replay, and holds another run against one.
 * Both listeners feed a RunHash and cut it at checkpoints: the recorder stores each cut, the
 * checker compares it with the replay's next checkpoint and keeps only the first mismatch. The
 * last checkpoint is the end's, off the regular spacing, so both treat it apart: Upto appends it,
 * Finish compares it.
 */
#include "host/core/replay_run.h"

#include <algorithm>

namespace host {

ReplayRecorder::ReplayRecorder(std::vector<ReplayPicture> pictures, std::uint32_t heapBytes) {
  replay_.pictures = std::move(pictures);
  replay_.heapBytes = heapBytes;
}

// Finds the last regular checkpoint at or before `from`. With checkpoints at frames 100 and 200
// and the end's at 250, a `from` between the moments of 200 and 250 gives a skipTo_ of 200.
ReplayRecorder::ReplayRecorder(std::vector<ReplayPicture> pictures, std::uint32_t heapBytes,
                               const Replay& base, platform::Micros from)
    : ReplayRecorder(std::move(pictures), heapBytes) {
  // The end's checkpoint is not one of them: it covers what comes after the last.
  for (std::size_t i = 0; i + 1 < base.checkpoints.size(); ++i) {
    if (base.checkpoints[i].at > from) break;
    skipTo_ = base.checkpoints[i].frame;
  }
  // With no checkpoint to take over, base_ stays null and the run is hashed from its first frame.
  if (skipTo_ > 0) base_ = &base;
}

void ReplayRecorder::OnKey(platform::Micros t, std::uint8_t code) {
  if (t > kMaxReplayLength) tooLong_ = true;
  if (!tooLong_) replay_.keys.push_back({t, code});
}

void ReplayRecorder::OnRetraceStart(platform::Micros t, const platform::Machine& m) {
  if (t > kMaxReplayLength) tooLong_ = true;
  if (tooLong_) return;
  if (base_ != nullptr) {
    // With a skipTo_ of 200, 199 frames return here. The 200th is still covered by base's
    // checkpoint, so it is not hashed either: it copies the checkpoints and starts the hash for
    // the frame after it.
    if (++skipped_ < skipTo_) return;
    for (const Checkpoint& c : base_->checkpoints) {
      // The end's checkpoint is told by its address, since its frame number can equal skipTo_ when
      // no frame came after the last regular one.
      if (c.frame > skipTo_ || &c == &base_->checkpoints.back()) break;
      replay_.checkpoints.push_back(c);
    }
    hash_ = RunHash(skipTo_);
    base_ = nullptr;
    return;
  }
  hash_.Frame(t, m);
  if (hash_.Frames() % kCheckpointFrames == 0) replay_.checkpoints.push_back(hash_.Cut(t));
}

void ReplayRecorder::OnSpeaker(platform::Micros t, double hz) {
  // Before the last checkpoint taken from base, its hashes stand for the sound too.
  if (base_ == nullptr && !tooLong_) hash_.Speaker(t, hz);
}

void ReplayRecorder::OnExit(platform::Micros t, std::uint8_t code) {
  exit_ = ReplayEnd{t, ReplayEnd::How::kExit, code};
}

Replay ReplayRecorder::Upto(platform::Micros at, bool switchedOff) const {
  Replay replay = replay_;
  // The cut is made on a copy, so that hash_ keeps its open interval and the recording can go on.
  RunHash rest = hash_;

  replay.end =
      exit_ ? *exit_ : ReplayEnd{at, switchedOff ? ReplayEnd::How::kOff : ReplayEnd::How::kStop, 0};
  replay.checkpoints.push_back(rest.Cut(replay.end.at));
  return replay;
}

namespace {

// Which digest bits follow which of the three hashes.
struct Part {
  ReplayMismatch::What what;
  std::uint8_t bits;
};
// The order is shared: an index here means the same hash in kPartNames, in Report's `at` and in
// laterFrame.
constexpr Part kParts[] = {{ReplayMismatch::kPicture, RunHash::kPictureBits},
                           {ReplayMismatch::kColours, RunHash::kColourBits},
                           {ReplayMismatch::kSound, RunHash::kSoundBits}};

std::string Millis(platform::Micros t) { return FormatMillis(t) + " ms"; }

std::string EndText(const ReplayEnd& end) {
  switch (end.how) {
    case ReplayEnd::How::kExit:
      return Millis(end.at) + " (exit " + std::to_string(end.code) + ")";
    case ReplayEnd::How::kOff:
      return Millis(end.at) + " (switched off)";
    case ReplayEnd::How::kStop:
      break;
  }
  return Millis(end.at) + " (stopped)";
}

}  // namespace

namespace {

// Two parts give "a and b", three give "a, b and c", none an empty text.
std::string Listed(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

constexpr const char* kPartNames[] = {"picture", "colours", "sound"};

}  // namespace

std::string DescribeMismatch(const ReplayMismatch& m) {
  if (m.what == ReplayMismatch::kEnd) {
    return "the run ends at " + EndText(m.run) + ", the replay at " + EndText(m.expected);
  }
  std::vector<std::string> parts;
  for (std::size_t p = 0; p < 3; ++p) {
    if ((m.what & kParts[p].what) != 0) parts.emplace_back(kPartNames[p]);
  }
  if ((m.what & ReplayMismatch::kTiming) != 0) parts.emplace_back("moment");
  std::string what = Listed(parts);
  std::vector<std::string> later;
  for (std::size_t p = 0; p < 3; ++p) {
    if ((m.later & kParts[p].what) != 0) {
      later.push_back(std::string(kPartNames[p]) + " from frame " +
                      std::to_string(m.laterFrame[p]));
    }
  }
  if (!later.empty()) what += ", then " + Listed(later);
  if (!m.located) {
    return "a frame from " + std::to_string(m.firstFrame) + " (" + Millis(m.firstAt) + ") to " +
           std::to_string(m.frame) + " (" + Millis(m.at) + ") differs: " + what;
  }
  return "frame " + std::to_string(m.frame) + " (" + Millis(m.at) + ") differs: " + what;
}

// The replay must hold at least the end's checkpoint, since one is taken from their count. With
// `from` above 0 hashing starts switched off, and OnRetraceStart switches it on at a checkpoint.
ReplayChecker::ReplayChecker(const Replay& replay, platform::Micros from)
    : replay_(replay), from_(from), hashing_(from == 0) {}

void ReplayChecker::OnRetraceStart(platform::Micros t, const platform::Machine& m) {
  if (mismatch_) return;
  if (hashing_) {
    hash_.Frame(t, m);
  } else {
    // Counted though not hashed, so that the frame numbers still meet those of the replay's
    // checkpoints.
    hash_.CountFrame(t);
  }
  // The last checkpoint is the end's, compared in Finish.
  const std::size_t regular = replay_.checkpoints.size() - 1;
  while (next_ < regular && replay_.checkpoints[next_].frame == hash_.Frames() && !mismatch_) {
    // Whole and FrameTimes speak of the open interval, so both are read before Cut closes it.
    const bool whole = hash_.Whole();
    const std::vector<platform::Micros> times = hash_.FrameTimes();
    const Checkpoint got = hash_.Cut(t);
    if (whole) {
      Compare(replay_.checkpoints[next_], got, times);
      ++compared_;
    }
    // An interval not hashed in full goes uncompared, but next_ moves on to stay in step with the
    // frames.
    ++next_;
    // Changes only at a checkpoint, so that hashing begins with a full interval. With `from` at
    // 5000 and checkpoints at 4000, 6000 and 8000, it turns on at 6000 and the one at 8000 is the
    // first compared.
    hashing_ = t >= from_;
  }
}

void ReplayChecker::OnSpeaker(platform::Micros t, double hz) {
  if (hashing_ && !mismatch_) hash_.Speaker(t, hz);
}

void ReplayChecker::OnExit(platform::Micros t, std::uint8_t code) {
  exit_ = ReplayEnd{t, ReplayEnd::How::kExit, code};
}

void ReplayChecker::Compare(const Checkpoint& expected, const Checkpoint& got,
                            const std::vector<platform::Micros>& times) {
  unsigned differs = 0;
  if (got.state.picture != expected.state.picture) differs |= ReplayMismatch::kPicture;
  if (got.state.colours != expected.state.colours) differs |= ReplayMismatch::kColours;
  if (got.state.sound != expected.state.sound) differs |= ReplayMismatch::kSound;
  if (got.at != expected.at || got.frame != expected.frame) differs |= ReplayMismatch::kTiming;
  if (differs == 0) return;
  // Digests are matched frame by frame, which means something only when both intervals have as
  // many frames and end at the same frame and moment.
  const bool digests = expected.hasDigests && expected.digests.size() == got.digests.size() &&
                       (differs & ReplayMismatch::kTiming) == 0;
  Report(differs, digests ? &expected.digests : nullptr, got, times);
}

void ReplayChecker::Report(unsigned differs, const std::vector<std::uint8_t>* expected,
                           const Checkpoint& got, const std::vector<platform::Micros>& times) {
  ReplayMismatch m;
  m.frame = got.frame;
  m.at = got.at;
  m.firstFrame = got.frame - times.size() + 1;
  m.firstAt = times.empty() ? got.at : times.front();
  if (expected == nullptr || times.empty()) {
    m.what = differs;
    // An interval of one frame leaves no doubt which frame differs, even without digests.
    m.located = times.size() <= 1;
    mismatch_ = m;
    return;
  }
  // Each hash's first frame that differs: its digest bits differ there, or at the latest at the
  // interval's last frame, whose hashes differ.
  std::size_t first = times.size();
  // One past the last index marks a hash that does not differ.
  std::size_t at[3] = {first, first, first};
  for (std::size_t p = 0; p < 3; ++p) {
    if ((differs & kParts[p].what) == 0) continue;
    at[p] = times.size() - 1;
    for (std::size_t i = 0; i < times.size(); ++i) {
      if ((((*expected)[i] ^ got.digests[i]) & kParts[p].bits) != 0) {
        at[p] = i;
        break;
      }
    }
    first = std::min(first, at[p]);
  }
  // With 100 frames from frame 201, a picture first differing at index 21 and colours at 22 give
  // frame 222 for the picture and colours from 223. Sound that agrees stays at 100 and is named in
  // neither.
  for (std::size_t p = 0; p < 3; ++p) {
    if (at[p] == first) {
      m.what |= kParts[p].what;
    } else if (at[p] < times.size()) {
      m.later |= kParts[p].what;
      m.laterFrame[p] = m.firstFrame + at[p];
    }
  }
  m.frame = m.firstFrame + first;
  m.at = times[first];
  mismatch_ = m;
}

void ReplayChecker::Finish(platform::Micros end, bool cutShort) {
  if (mismatch_ || cutShort) return;
  const std::size_t regular = replay_.checkpoints.size() - 1;
  const ReplayEnd& expected = replay_.end;
  // A run that did not end by itself was stopped as its replay says.
  const ReplayEnd run =
      exit_ ? *exit_
            : ReplayEnd{end,
                        expected.how == ReplayEnd::How::kExit ? ReplayEnd::How::kOff : expected.how,
                        0};
  // Where the replay exits and the run did not, `run` counts as switched off, so the ends differ
  // even at the same moment.
  const bool sameEnd = run == expected;
  const bool whole = hash_.Whole();
  const std::vector<platform::Micros> times = hash_.FrameTimes();
  const Checkpoint got = hash_.Cut(run.at);
  // The end's checkpoint is comparable only once all regular ones have been passed.
  if (sameEnd && next_ == regular) {
    if (whole) {
      Compare(replay_.checkpoints.back(), got, times);
      ++compared_;
    }
    return;
  }
  // The run ended otherwise: a frame of its last interval that differs from the replay's says
  // more than the end does.
  if (whole && next_ < replay_.checkpoints.size()) {
    const Checkpoint& upcoming = replay_.checkpoints[next_];
    // The run may have stopped partway through this interval, so its digests are matched against
    // the first ones of the replay's. After 40 of 100 frames, 40 are compared.
    if (upcoming.hasDigests && upcoming.digests.size() >= got.digests.size()) {
      for (std::size_t i = 0; i < got.digests.size(); ++i) {
        const std::uint8_t x = static_cast<std::uint8_t>(got.digests[i] ^ upcoming.digests[i]);
        if (x == 0) continue;
        unsigned differs = 0;
        for (const Part& part : kParts) {
          if ((x & part.bits) != 0) differs |= part.what;
        }
        ReplayMismatch m;
        m.what = differs;
        m.firstFrame = got.frame - times.size() + 1;
        m.firstAt = times.front();
        m.frame = m.firstFrame + i;
        m.at = times[i];
        mismatch_ = m;
        return;
      }
    }
  }
  // No digest told a frame apart, or there was none to compare, so the end itself is the
  // difference.
  ReplayMismatch m;
  m.what = ReplayMismatch::kEnd;
  m.frame = got.frame;
  m.at = run.at;
  m.run = run;
  m.expected = expected;
  mismatch_ = m;
}

}  // namespace host
