/*
 * Serves file reads from byte vectors held in a map. Each successful open makes a new reader with
 * its own position over the stored bytes, which are not copied.
 */
#include "platform/dos/file_system.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

class MemoryFile : public HostFile {
 public:
  explicit MemoryFile(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  std::uint16_t Size(std::uint32_t& size) override {
    size = static_cast<std::uint32_t>(bytes_.size());
    return dos_error::kNone;
  }
  std::uint16_t Seek(std::uint32_t position) override {
    position_ = position;
    return dos_error::kNone;
  }
  std::uint16_t Read(void* buffer, std::uint16_t count, std::uint16_t& delivered) override {
    // A position at or past the end leaves 0 bytes, which still counts as success. With 10 bytes
    // stored and position 8, a request for 5 delivers 2.
    const std::size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    delivered = static_cast<std::uint16_t>(std::min<std::size_t>(count, left));
    if (delivered > 0) std::memcpy(buffer, bytes_.data() + position_, delivered);
    position_ += delivered;
    return dos_error::kNone;
  }
  std::uint16_t Close() override { return dos_error::kNone; }

 private:
  // Refers to the vector inside the map, so that entry must stay while the file is in use.
  const std::vector<std::uint8_t>& bytes_;
  std::size_t position_ = 0;
};

}  // namespace

std::uint16_t MemoryFileSystem::Open(std::string_view name, DosAccess /*access*/,
                                     std::unique_ptr<HostFile>& file) {
  const auto it = files_.find(name);
  if (it == files_.end()) return dos_error::kFileNotFound;
  file = std::make_unique<MemoryFile>(it->second);
  return dos_error::kNone;
}

}  // namespace platform
