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

  explicit DosHeap(std::uint32_t bytes) : memory_(bytes) {}

  // nullptr when fewer than `bytes` remain.
  std::uint8_t* Allocate(std::uint16_t bytes);
  std::uint32_t Free() const { return static_cast<std::uint32_t>(memory_.size()) - used_; }

 private:
  std::vector<std::uint8_t> memory_;
  std::uint32_t used_ = 0;
};

}  // namespace platform
