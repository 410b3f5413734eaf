#include "host/session/key_script.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/session/options.h"
#include "host/session/report.h"
#include "host/session/stop_signals.h"

namespace host {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) words.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

}  // namespace

bool ParseKeyScript(std::string_view text, std::vector<KeyEvent>& events, std::string& error) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  std::size_t lineNo = 0;
  std::size_t pos = 0;
  platform::Micros last = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    // Files that went through more than one conversion to DOS line ends carry "\r\r\n".
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(lineNo) + ": " + what;
      return false;
    };
    if (line.size() > kMaxKeyLineBytes) {
      return fail("longer than " + std::to_string(kMaxKeyLineBytes) + " bytes");
    }
    const auto hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    const auto words = Words(line);
    if (words.empty()) continue;
    if (words.size() != 2) return fail("expected 'MS CODE', got '" + Printable(line) + "'");
    platform::Micros at = 0;
    if (!ParseMillis(words[0], at)) {
      return fail("bad time '" + Printable(words[0]) + "' (milliseconds)");
    }
    const std::string& code = words[1];
    if (code.size() != 2 || HexDigit(code[0]) < 0 || HexDigit(code[1]) < 0) {
      return fail("bad code '" + Printable(code) + "' (two hex digits)");
    }
    if (at < last) return fail("time " + words[0] + " is earlier than the line before");
    last = at;
    events.push_back({at, static_cast<std::uint8_t>(HexDigit(code[0]) * 16 + HexDigit(code[1]))});
  }
  return true;
}

bool ReadKeyScript(const std::string& path, std::vector<KeyEvent>& events, std::string& error) {
  const std::string name = "--keys " + Printable(path);
  // A FIFO is a script that another program writes; a device is nothing to read whole.
  auto unfit = [&](const struct stat& st) -> const char* {
    if (S_ISDIR(st.st_mode)) return "a directory, not a key script";
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return "a device, not a key script";
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxKeyScriptBytes) {
      return "larger than 64 MiB, not a key script";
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
  std::string text;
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
    if (text.size() > kMaxKeyScriptBytes) why = "larger than 64 MiB, not a key script";
  }
  ::close(fd);
  if (why != nullptr) {
    error = name + ": " + why;
    return false;
  }
  std::string parseError;
  if (!ParseKeyScript(text, events, parseError)) {
    error = name + ": " + parseError;
    return false;
  }
  return true;
}

std::string FormatKeyEvent(const KeyEvent& event) {
  char line[48];
  std::snprintf(line, sizeof line, "%llu.%03llu %02X\n",
                static_cast<unsigned long long>(event.at / 1000),
                static_cast<unsigned long long>(event.at % 1000), event.code);
  return line;
}

}  // namespace host
