#pragma once

#include <cstdint>
#include <vector>

#include "host/core/replay.h"
#include "platform/types.h"

namespace platform {
class Machine;
}  // namespace platform

namespace host {

// The running hashes of what the player sees and hears, cut into the intervals of a replay's
// checkpoints. At each vertical retrace start the display memory (its 64000 bytes, with the
// video mode) and the 256 colour registers are hashed and folded into the picture's and the
// colours' running hashes; each change of the speaker, its moment and pitch, is folded into the
// sound's when it happens. Each frame leaves a digest byte of the three running hashes (the
// picture's top 3 bits, the colours' 3 and the sound's 2), which changes at the first frame that
// differs and stays as likely to differ at every frame after it.
class RunHash {
 public:
  // Which bits of a digest byte follow which hash.
  static constexpr std::uint8_t kPictureBits = 0xE0;
  static constexpr std::uint8_t kColourBits = 0x1C;
  static constexpr std::uint8_t kSoundBits = 0x03;

  RunHash() = default;
  // Begun after `frames` frames, at a checkpoint of theirs.
  explicit RunHash(std::uint64_t frames) : frames_(frames) {}

  // A frame at its retrace start `t`, hashed.
  void Frame(platform::Micros t, const platform::Machine& m);
  // A frame counted but not looked at, as a seek passes it: the interval is not checked.
  void CountFrame(platform::Micros t);
  void Speaker(platform::Micros t, double hz);

  std::uint64_t Frames() const { return frames_; }
  // The frames of the interval so far, and their moments.
  const std::vector<platform::Micros>& FrameTimes() const { return times_; }
  // Whether every frame of the interval so far was hashed.
  bool Whole() const { return whole_; }

  // The checkpoint of the interval so far, at `at` (the last frame's moment, or the end's), and a
  // new interval begun.
  Checkpoint Cut(platform::Micros at);

 private:
  std::uint64_t frames_ = 0;
  RunState state_;
  std::vector<std::uint8_t> digests_;
  std::vector<platform::Micros> times_;
  bool whole_ = true;
};

}  // namespace host
