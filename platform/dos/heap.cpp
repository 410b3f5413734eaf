#include "platform/dos/heap.h"

namespace platform {

std::uint8_t* DosHeap::Allocate(std::uint16_t bytes) {
  if (bytes > Free()) return nullptr;
  std::uint8_t* block = memory_.data() + used_;
  used_ += bytes;
  return block;
}

}  // namespace platform
