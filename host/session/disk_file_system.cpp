#include "host/session/disk_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>

namespace host {

namespace dos_error = platform::dos_error;

namespace {

class DiskFile : public platform::HostFile {
 public:
  explicit DiskFile(int fd) : fd_(fd) {}
  ~DiskFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::uint16_t Size(std::uint32_t& size) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return dos_error::kAccessDenied;
    size = static_cast<std::uint32_t>(st.st_size);
    return dos_error::kNone;
  }
  std::uint16_t Seek(std::uint32_t position) override {
    return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0 ? dos_error::kAccessDenied
                                                                    : dos_error::kNone;
  }
  std::uint16_t Read(void* buffer, std::uint16_t count, std::uint16_t& delivered) override {
    std::size_t got = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (got < count) {
      const ssize_t n = ::read(fd_, out + got, count - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return dos_error::kReadFault;
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    delivered = static_cast<std::uint16_t>(got);
    return dos_error::kNone;
  }
  std::uint16_t Close() override {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? dos_error::kNone : dos_error::kInvalidHandle;
  }

 private:
  int fd_;
};

std::string ToLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Walks the name one component at a time, taking the case-blind match of each that does not
// exist as written.
std::filesystem::path Resolve(const std::filesystem::path& root, const std::string& name) {
  namespace fs = std::filesystem;
  fs::path direct = root / name;
  std::error_code ec;
  if (fs::exists(direct, ec)) return direct;
  fs::path at = root;
  for (const auto& part : fs::path(name)) {
    fs::path next = at / part;
    if (!fs::exists(next, ec) && fs::is_directory(at, ec)) {
      const std::string want = ToLower(part.string());
      for (const auto& entry : fs::directory_iterator(at, ec)) {
        if (ToLower(entry.path().filename().string()) == want) {
          next = entry.path();
          break;
        }
      }
    }
    at = next;
  }
  return at;
}

}  // namespace

std::uint16_t DosErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case ENOMEM:
      return dos_error::kNotEnoughMemory;
    default:
      return dos_error::kAccessDenied;
  }
}

std::uint16_t DiskFileSystem::Open(std::string_view name, platform::DosAccess access,
                                   std::unique_ptr<platform::HostFile>& file) {
  std::string dosName(name);
  std::replace(dosName.begin(), dosName.end(), '\\', '/');
  const std::filesystem::path path = Resolve(root_, dosName);

  // DOS knows files and directories only. Anything else named like a file (a FIFO, a socket, a
  // device) is refused as a directory is, and without opening it: an open can block or act.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return dos_error::kAccessDenied;

  int flags = O_RDONLY;
  if (access == platform::DosAccess::kWrite) flags = O_WRONLY;
  if (access == platform::DosAccess::kReadWrite) flags = O_RDWR;
  // Not blocking, in case a FIFO has taken the file's place since the look above.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) {
      // DOS tells a missing directory on the way from a missing file.
      std::error_code ec;
      const auto parent = path.parent_path();
      if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
        return dos_error::kPathNotFound;
      }
    }
    if (error == EISDIR) return dos_error::kAccessDenied;
    return DosErrorFromErrno(error);
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return dos_error::kAccessDenied;
  }
  file = std::make_unique<DiskFile>(fd);
  return dos_error::kNone;
}

}  // namespace host
