#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// DOS error numbers that the file services give.
namespace dos_error {
inline constexpr std::uint16_t kNone = 0;
inline constexpr std::uint16_t kFileNotFound = 2;
inline constexpr std::uint16_t kPathNotFound = 3;
inline constexpr std::uint16_t kTooManyOpenFiles = 4;
inline constexpr std::uint16_t kAccessDenied = 5;
inline constexpr std::uint16_t kInvalidHandle = 6;
inline constexpr std::uint16_t kNotEnoughMemory = 8;
inline constexpr std::uint16_t kReadFault = 30;
}  // namespace dos_error

// Access codes of DOS function 3Dh.
enum class DosAccess : std::uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };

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
