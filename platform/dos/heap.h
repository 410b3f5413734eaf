#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// The DOS memory arena: a fixed number of bytes handed out front to back and never given back,
// which is all a program that allocates once at start-up needs.
class DosHeap {
 public:
  // About what DOS leaves a program of a PC's 640 KiB; the game needs 80,384.
  static constexpr std::uint32_t kDefaultBytes = 524288;

  // The arena starts half a page past a page boundary, where the display window starts: a
  // heap block copied to the window then never has a load wait on a store to the same offset
  // within a page (4K aliasing), which makes a 64,000-byte frame copy about a tenth faster.
  static constexpr std::uintptr_t kPage = 4096;
  static constexpr std::uintptr_t kArenaOffset = kPage / 2;

  explicit DosHeap(std::uint32_t bytes);
  DosHeap(const DosHeap&) = delete;
  DosHeap& operator=(const DosHeap&) = delete;

  // nullptr when fewer than `bytes` remain.
  std::uint8_t* Allocate(std::uint16_t bytes);
  std::uint32_t Free() const { return bytes_ - used_; }

 private:
  std::vector<std::uint8_t> memory_;  // the arena, and up to a page before it
  std::uint8_t* arena_;
  std::uint32_t bytes_;
  std::uint32_t used_ = 0;
};

}  // namespace platform
