#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/dos/file_system.h"

namespace platform {

// DOS's table of open file handles. Handles 0 to 4 belong to the standard devices, so the
// program's own files get 5 and up; 0 therefore never names an open file.
class FileTable {
 public:
  static constexpr std::uint16_t kFirstHandle = 5;
  static constexpr std::size_t kMaxOpen = 15;

  explicit FileTable(FileSystem* files) : files_(files) {}

  std::uint16_t Open(std::string_view name, DosAccess access, std::uint16_t& handle);
  // nullptr for a handle that is not open.
  HostFile* Get(std::uint16_t handle) const;
  std::uint16_t Close(std::uint16_t handle);
  std::size_t OpenCount() const;

 private:
  FileSystem* files_;
  std::array<std::unique_ptr<HostFile>, kMaxOpen> slots_;
};

}  // namespace platform
