#include "host/window/screenshot_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace host::window {

std::string NextNumberedName(const std::string& dir, const std::string& extension) {
  namespace fs = std::filesystem;
  const std::string prefix = "bounce-";
  unsigned highest = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Four digits or more between the prefix and the extension, and nothing else.
    if (name.size() < prefix.size() + 4 + extension.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
      continue;
    }
    const std::string digits =
        name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    highest = std::max(highest, static_cast<unsigned>(std::stoul(digits)));
  }
  for (unsigned n = highest + 1;; ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "%04u", n);
    const fs::path path = fs::path(dir) / (prefix + number + extension);
    if (!fs::exists(path, ec)) return path.string();
  }
}

namespace {

bool MakeFolder(const std::string& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) error = "cannot make the folder " + dir + ": " + ec.message();
  return !ec;
}

// Makes `path` empty where no file is; false, errno set, where one is or it cannot be made.
bool CreateNew(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

std::string ClaimNumberedName(const std::string& dir, const std::string& extension,
                              std::string& error) {
  if (!MakeFolder(dir, error)) return "";
  // Another program (or a second bounce) may take a name between the look and the open: the
  // open that makes the file is the one that counts, and a name taken is passed over.
  for (int tries = 0; tries < 100; ++tries) {
    const std::string path = NextNumberedName(dir, extension);
    if (CreateNew(path)) return path;
    if (errno != EEXIST) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return "";
    }
  }
  error = "cannot find a free name in " + dir;
  return "";
}

std::string SaveNumbered(
    const std::string& dir, const std::string& extension,
    const std::function<bool(const std::string& path, std::string& error)>& write,
    std::string& error) {
  if (!MakeFolder(dir, error)) return "";
  // A name no numbered file has, of this process alone.
  std::string part;
  for (unsigned n = 0;; ++n) {
    part = (std::filesystem::path(dir) / ("bounce-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(n) + extension + ".part"))
               .string();
    if (CreateNew(part)) break;
    if (errno != EEXIST || n > 1000) {
      error = "cannot write in " + dir + ": " + std::strerror(errno);
      return "";
    }
  }
  if (!write(part, error)) {
    ::unlink(part.c_str());
    return "";
  }
  for (int tries = 0; tries < 100; ++tries) {
    const std::string path = NextNumberedName(dir, extension);
    // A link is made only where no file is: the one way to take a name without overwriting.
    if (::link(part.c_str(), path.c_str()) == 0) {
      ::unlink(part.c_str());
      return path;
    }
    if (errno == EEXIST) continue;
    // A disk without links (FAT) is renamed onto, the name looked at just before.
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) continue;
    if (::rename(part.c_str(), path.c_str()) == 0) return path;
    error = "cannot write " + path + ": " + std::strerror(errno);
    ::unlink(part.c_str());
    return "";
  }
  ::unlink(part.c_str());
  error = "cannot find a free name in " + dir;
  return "";
}

std::string NextScreenshotName(const std::string& dir) { return NextNumberedName(dir, ".png"); }

}  // namespace host::window
