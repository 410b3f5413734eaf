#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/core/replay.h"
#include "host/core/run_hash.h"
#include "platform/machine.h"

namespace host {

// Records a run as a replay: every code that reached port 60h, and a checkpoint every
// kCheckpointFrames frames. Listens to the machine from power-on.
class ReplayRecorder : public platform::MachineListener {
 public:
  ReplayRecorder(std::vector<ReplayPicture> pictures, std::uint32_t heapBytes);
  // A run that plays `base` again from power-on, as a seek does, fast up to `from`: its frames are
  // hashed only from the last of base's checkpoints at or before `from`, and base's checkpoints
  // stand for those before. `base` must outlive the recorder.
  ReplayRecorder(std::vector<ReplayPicture> pictures, std::uint32_t heapBytes, const Replay& base,
                 platform::Micros from);

  void OnKey(platform::Micros t, std::uint8_t code) override;
  void OnRetraceStart(platform::Micros t, const platform::Machine& m) override;
  void OnSpeaker(platform::Micros t, double hz) override;
  void OnExit(platform::Micros t, std::uint8_t code) override;

  // Whether the run has gone past the longest a replay holds (kMaxReplayLength): the recording
  // stopped there, holding no more, so that an endless run's memory stays bounded.
  bool TooLong() const { return tooLong_; }

  // The replay of the run up to `at`: its end the program's own when it has ended, else the
  // machine switched off at `at` (`switchedOff`, --stop-at) or stopped there by the host after
  // everything of that moment. The recording goes on. Not while a seek passes the frames of base's
  // checkpoints, which no pacer interrupts.
  Replay Upto(platform::Micros at, bool switchedOff = false) const;

 private:
  Replay replay_;
  RunHash hash_;
  std::optional<ReplayEnd> exit_;
  // While a seek passes the frames that base's checkpoints stand for: base, and how many.
  const Replay* base_ = nullptr;
  std::uint64_t skipTo_ = 0;
  std::uint64_t skipped_ = 0;
  bool tooLong_ = false;
};

// Where a run first differs from its replay.
struct ReplayMismatch {
  enum What : unsigned {
    kPicture = 1,
    kColours = 2,
    kSound = 4,
    kTiming = 8,  // the frame came at another moment
    kEnd = 16,    // the run ended otherwise
  };
  unsigned what = 0;
  // The first frame that differs and its moment; without digests in the replay, only that it
  // lies from `firstFrame` to `frame`.
  std::uint64_t frame = 0;
  platform::Micros at = 0;
  std::uint64_t firstFrame = 0;
  platform::Micros firstAt = 0;
  bool located = true;
  // What differs only at later frames of the interval (the digest of a frame is a few bits of
  // each hash, which may agree by chance where the hash differs), and the first frame where each
  // is seen to: picture, colours, sound.
  unsigned later = 0;
  std::uint64_t laterFrame[3] = {};
  // With kEnd: how the run ended, and how the replay says it did.
  ReplayEnd run;
  ReplayEnd expected;
};

// One line: "frame 1234 (17607.523 ms) differs: picture and colours", and what differs from
// later frames: "frame 222 (3108.000 ms) differs: picture, then colours from frame 223".
std::string DescribeMismatch(const ReplayMismatch& mismatch);

// Compares a run with its replay, checkpoint by checkpoint, as it goes. The machine must hear
// the replay's keys; the checker only looks.
class ReplayChecker : public platform::MachineListener {
 public:
  // From `from` on: a seek's fast-forward passes the frames before it unhashed, and the first
  // checkpoint compared is the first whose interval begins at or after it.
  explicit ReplayChecker(const Replay& replay, platform::Micros from = 0);

  void OnRetraceStart(platform::Micros t, const platform::Machine& m) override;
  void OnSpeaker(platform::Micros t, double hz) override;
  void OnExit(platform::Micros t, std::uint8_t code) override;

  // The run ended at `end`. `cutShort`: it was stopped before the replay's end (--stop-at), so
  // neither the end nor what lies past it is compared.
  void Finish(platform::Micros end, bool cutShort = false);

  const std::optional<ReplayMismatch>& Mismatch() const { return mismatch_; }
  // Checkpoints compared so far, and frames seen.
  std::size_t Compared() const { return compared_; }
  std::uint64_t Frames() const { return hash_.Frames(); }

 private:
  void Compare(const Checkpoint& expected, const Checkpoint& got,
               const std::vector<platform::Micros>& times);
  // A mismatch of the hashes `differs` over the interval that ends at `got`, its frames at
  // `times`; located by the replay's digests where it has them.
  void Report(unsigned differs, const std::vector<std::uint8_t>* expected, const Checkpoint& got,
              const std::vector<platform::Micros>& times);

  const Replay& replay_;
  platform::Micros from_;
  RunHash hash_;
  std::size_t next_ = 0;
  bool hashing_ = true;
  std::size_t compared_ = 0;
  std::optional<ReplayEnd> exit_;
  std::optional<ReplayMismatch> mismatch_;
};

}  // namespace host
