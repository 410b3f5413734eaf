#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/codes.h"

namespace platform {

// An open file as the DOS services see it. Every call gives 0 or a DOS error number.
class HostFile {
 public:
  virtual ~HostFile() = default;
  virtual std::uint16_t Size(std::uint32_t& size) = 0;
  virtual std::uint16_t Seek(std::uint32_t position) = 0;
  virtual std::uint16_t Read(void* buffer, std::uint16_t count, std::uint16_t& delivered) = 0;
  virtual std::uint16_t Close() = 0;
};

// Where the program's files live: names are relative to the program's current directory.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::uint16_t Open(std::string_view name, DosAccess access,
                             std::unique_ptr<HostFile>& file) = 0;
};

// Files held in memory: for tests, fuzzing and front ends without a disk.
class MemoryFileSystem : public FileSystem {
 public:
  void Put(std::string name, std::vector<std::uint8_t> bytes) {
    files_[std::move(name)] = std::move(bytes);
  }
  void Remove(const std::string& name) { files_.erase(name); }
  std::uint16_t Open(std::string_view name, DosAccess access,
                     std::unique_ptr<HostFile>& file) override;

 private:
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files_;
};

}  // namespace platform
