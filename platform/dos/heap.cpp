/*
 * Hands out blocks by advancing an offset through one buffer.
 */
#include "platform/dos/heap.h"

namespace platform {

DosHeap::DosHeap(std::uint32_t bytes) : memory_(bytes + kPage), bytes_(bytes) {
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(memory_.data()) % kPage;
  // If start is 3000, this skips 3144 bytes and lands 2048 into the next page.
  arena_ = memory_.data() + (kArenaOffset + kPage - start) % kPage;
}

std::uint8_t* DosHeap::Allocate(std::uint16_t bytes) {
  if (bytes > Free()) return nullptr;
  std::uint8_t* block = arena_ + used_;
  used_ += bytes;
  return block;
}

}  // namespace platform
