#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A fresh directory under the system's temporary directory, removed with everything in it.
// Other users may enter and read it, for the cases that run as an unprivileged user.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path Write(const std::string& name, std::string_view bytes) const;
  std::filesystem::path Write(const std::string& name,
                              const std::vector<std::uint8_t>& bytes) const;
  // The whole file, or "" when it cannot be read.
  std::string Read(const std::string& name) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace test_support
