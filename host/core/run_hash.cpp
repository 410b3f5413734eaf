/*
 * Folds each frame and speaker change into three running hashes, and Cut hands them over as a
 * checkpoint before the next interval starts from fresh ones.
 */
#include "host/core/run_hash.h"

#include <cstring>

#include "host/core/hash64.h"
#include "platform/machine.h"
#include "platform/vga_types.h"

namespace host {

namespace {

static_assert(sizeof(platform::VgaDac::Table) == 768, "the registers are 768 bytes in a row");

// The top bits are packed side by side: tops of 5, 3 and 2 give 0xA0 | 0x0C | 0x02 = 0xAE.
std::uint8_t DigestOf(const RunState& s) {
  return static_cast<std::uint8_t>((s.picture >> 61) << 5 | (s.colours >> 61) << 2 | s.sound >> 62);
}

}  // namespace

void RunHash::Frame(platform::Micros t, const platform::Machine& m) {
  state_.picture =
      Fold64(state_.picture, Hash64(m.DisplayWindow(), platform::kPixelBufferBytes, m.VideoMode()));
  state_.colours =
      Fold64(state_.colours, Hash64(m.Dac().Registers().data(), sizeof(platform::VgaDac::Table)));
  ++frames_;
  times_.push_back(t);
  digests_.push_back(DigestOf(state_));
}

void RunHash::CountFrame(platform::Micros t) {
  ++frames_;
  times_.push_back(t);
  // The 0 is a placeholder that keeps one digest for each frame time.
  digests_.push_back(0);
  whole_ = false;
}

void RunHash::Speaker(platform::Micros t, double hz) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &hz, sizeof bits);
  state_.sound = Fold64(state_.sound, Fold64(t, bits));
}

Checkpoint RunHash::Cut(platform::Micros at) {
  Checkpoint c{frames_, at, state_, std::move(digests_), true};
  // frames_ is not reset, so checkpoints count frames across intervals.
  state_ = {};
  digests_.clear();
  times_.clear();
  whole_ = true;
  return c;
}

}  // namespace host
