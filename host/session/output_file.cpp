#include "host/session/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "host/session/report.h"
#include "host/session/stop_signals.h"

namespace host {

namespace {

// Repeats `step`, one write or read of what is left, until `size` bytes are done; an interrupted
// call is tried again, and one that moves nothing counts as EIO. False, errno set, at the first
// failure, with `done` saying how far it came.
template <typename Step>
bool Whole(std::size_t size, std::size_t& done, Step step) {
  while (done < size) {
    const ssize_t n = step();
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Open(std::string option, std::string path,
                                             std::string& error, bool readBack) {
  struct stat before {};
  const bool exists = ::stat(path.c_str(), &before) == 0;
  // Reading back is for files on a disk: a pipe opened for reading as well would never block
  // for want of a reader, and fill up unseen.
  const int access = readBack && (!exists || S_ISREG(before.st_mode)) ? O_RDWR : O_WRONLY;
  // A FIFO's open waits in the kernel for a reader, where a stop signal cannot end it: it is
  // tried without waiting, and waited for here.
  const bool fifo = exists && S_ISFIFO(before.st_mode);
  // A file made here is known to be ours, to take away again if the run never begins. One that
  // was there is emptied only when the first write comes, so that a refusal leaves it as it was.
  bool created = !exists;
  int fd = -1;
  for (;;) {
    const int make = created ? O_CREAT | O_EXCL : 0;
    fd = ::open(path.c_str(), access | make | O_CLOEXEC | (fifo ? O_NONBLOCK : 0), 0666);
    // Made meanwhile by another, or a link to nowhere: opened as before, and not ours.
    if (fd < 0 && created && errno == EEXIST) {
      created = false;
      fd = ::open(path.c_str(), access | O_CREAT | O_CLOEXEC, 0666);
    }
    if (fd >= 0 || !fifo || errno != ENXIO) break;
    if (WaitForFd(-1, 0, kReaderLookMs) == Waited::kStopSignal) {
      error = option + " " + Printable(path) + ": stopped while waiting for a reader";
      return nullptr;
    }
  }
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    error = "cannot write " + option + " " + Printable(path) + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  // Writes that wait for a reader wait here too (AwaitRoom), not in the kernel.
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode)) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  auto file = std::unique_ptr<OutputFile>(
      new OutputFile(std::move(option), std::move(path), fd, S_ISREG(st.st_mode)));
  file->created_ = created;
  file->emptyFirst_ = file->regular_ && !created;
  return file;
}

OutputFile::OutputFile(std::string option, std::string path, int fd, bool regular)
    : option_(std::move(option)),
      path_(std::move(path)),
      fd_(fd),
      regular_(regular),
      seekable_(::lseek(fd, 0, SEEK_CUR) >= 0) {}

OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  // Never closed: the run was refused before it began (a later output could not be opened, the
  // window could not open). A file made for it goes again, if the path still names it.
  struct stat mine {
  }, named{};
  if (created_ && ::fstat(fd_, &mine) == 0 && ::stat(path_.c_str(), &named) == 0 &&
      mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
    ::unlink(path_.c_str());
  }
  ::close(fd_);
}

bool OutputFile::EmptyFirst() {
  if (!emptyFirst_) return true;
  emptyFirst_ = false;
  if (::ftruncate(fd_, 0) != 0) {
    FailErrno();
    return false;
  }
  return true;
}

void OutputFile::Fail(std::string_view what) {
  if (failed_) return;
  failed_ = true;
  Complain(option_ + " " + Printable(path_) + ": " + std::string(what));
}

void OutputFile::FailErrno() { Fail(std::strerror(errno)); }

bool OutputFile::AwaitRoom() {
  if (StopSignal() == 0 && WaitForFd(fd_, POLLOUT, -1) == Waited::kReady) return true;
  // The run is ending: a reader that still reads gets everything, one that has stopped reading
  // does not hold the end of the run.
  return WaitForFd(fd_, POLLOUT, kStopGraceMs, false) == Waited::kReady;
}

bool OutputFile::Append(const void* data, std::size_t size, std::uint64_t zerosBefore) {
  if (failed_ || fd_ < 0 || !EmptyFirst()) return false;
  if (zerosBefore > 0) {
    if (!regular_) {
      if (!AppendZeros(zerosBefore)) return false;
      zerosBefore = 0;
    } else if (::lseek(fd_, static_cast<off_t>(size_ + zerosBefore), SEEK_SET) < 0) {
      FailErrno();
      return false;
    }
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  bool whole = false;
  while (!(whole = Whole(size, done, [&] { return ::write(fd_, bytes + done, size - done); })) &&
         errno == EAGAIN) {
    if (!AwaitRoom()) {
      Fail("nothing read from it for " + std::to_string(kStopGraceMs / 1000) +
           " s after the stop signal");
      return false;
    }
  }
  if (!whole) {
    const int error = errno;
    // Half a line or half a block is worse than none: the file ends where the last whole write
    // ended.
    if (regular_ && (done == 0 || ::ftruncate(fd_, static_cast<off_t>(size_)) == 0)) {
      ::lseek(fd_, static_cast<off_t>(size_), SEEK_SET);
    }
    errno = error;
    FailErrno();
    return false;
  }
  size_ += zerosBefore + size;
  return true;
}

bool OutputFile::AppendZeros(std::uint64_t size) {
  if (failed_ || fd_ < 0 || !EmptyFirst()) return false;
  // Extending a file on a disk leaves a hole.
  if (regular_) return TruncateTo(size_ + size);
  static const std::array<unsigned char, 1 << 16> kZeros{};
  for (std::uint64_t left = size; left > 0;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kZeros.size()));
    if (!Append(kZeros.data(), n)) return false;
    left -= n;
  }
  return true;
}

bool OutputFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  if (fd_ < 0 || !seekable_ || !EmptyFirst()) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  if (!Whole(size, done, [&] {
        return ::pwrite(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
      })) {
    FailErrno();
    return false;
  }
  return true;
}

bool OutputFile::ReadAt(std::uint64_t offset, void* data, std::size_t size) {
  if (fd_ < 0 || !EmptyFirst()) return false;
  auto* bytes = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  if (!Whole(size, done, [&] {
        return ::pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
      })) {
    FailErrno();
    return false;
  }
  return true;
}

bool OutputFile::TruncateTo(std::uint64_t size) {
  if (fd_ < 0 || !regular_ || !EmptyFirst()) return false;
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0 ||
      ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) {
    FailErrno();
    return false;
  }
  size_ = size;
  return true;
}

bool OutputFile::Close() {
  if (fd_ < 0) return !failed_;
  EmptyFirst();
  // Only a file on a disk has anything to sync; a pipe or a terminal says EINVAL.
  if (regular_ && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) FailErrno();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) FailErrno();
  return !failed_;
}

}  // namespace host
