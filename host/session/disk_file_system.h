#pragma once

#include <filesystem>

#include "platform/dos/file_system.h"

namespace host {

// The program's current directory on the host's disk. DOS names are case-blind and may use
// backslashes; a name that is not found as written is looked up without regard to case.
class DiskFileSystem : public platform::FileSystem {
 public:
  explicit DiskFileSystem(std::filesystem::path root) : root_(std::move(root)) {}
  std::uint16_t Open(std::string_view name, platform::DosAccess access,
                     std::unique_ptr<platform::HostFile>& file) override;

 private:
  std::filesystem::path root_;
};

// The DOS error number for a host errno of a failed open.
std::uint16_t DosErrorFromErrno(int error);

}  // namespace host
