#include "host/session/key_script.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/session/options.h"
#include "host/session/report.h"
#include "host/session/stop_signals.h"

namespace host {

bool ReadScriptFile(const std::string& option, const std::string& path, const std::string& kind,
                    std::size_t maxBytes, std::string& text, std::string& error) {
  const std::string name = option + " " + Printable(path);
  const std::string tooLarge =
      "larger than " + std::to_string(maxBytes >> 20) + " MiB, not " + kind;
  const std::string directory = "a directory, not " + kind;
  const std::string device = "a device, not " + kind;
  // A FIFO is a script that another program writes; a device is nothing to read whole.
  auto unfit = [&](const struct stat& st) -> const char* {
    if (S_ISDIR(st.st_mode)) return directory.c_str();
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return device.c_str();
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
      return tooLarge.c_str();
    }
    return nullptr;
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = name + ": " + std::strerror(errno);
    return false;
  }
  if (const char* why = unfit(st)) {
    error = name + ": " + why;
    return false;
  }
  // Without waiting: a FIFO's open and reads would wait in the kernel for a writer, where a stop
  // signal cannot end them. They wait in WaitForFd instead.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = name + ": " + std::strerror(errno);
    return false;
  }
  // What was opened may not be what was looked at.
  const char* why = ::fstat(fd, &st) != 0 ? "cannot be examined" : unfit(st);
  // A FIFO that no writer has held yet reads as its end; it is ready only once one has written,
  // or come and gone.
  const bool fifo = why == nullptr && S_ISFIFO(st.st_mode);
  text.clear();
  char block[65536];
  while (why == nullptr) {
    if (fifo && WaitForFd(fd, POLLIN, -1) == Waited::kStopSignal) {
      why = "stopped while waiting for its writer";
      break;
    }
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      error = name + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(block, static_cast<std::size_t>(n));
    if (text.size() > maxBytes) why = tooLarge.c_str();
  }
  ::close(fd);
  if (why != nullptr) {
    error = name + ": " + why;
    return false;
  }
  return true;
}

bool ReadKeyScript(const std::string& path, std::vector<KeyEvent>& events, std::string& error) {
  std::string text;
  if (!ReadScriptFile("--keys", path, "a key script", kMaxKeyScriptBytes, text, error)) {
    return false;
  }
  const std::string name = "--keys " + Printable(path);
  std::string parseError;
  if (!ParseKeyScript(text, events, parseError)) {
    error = name + ": " + parseError;
    return false;
  }
  return true;
}

}  // namespace host
