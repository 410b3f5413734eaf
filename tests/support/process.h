#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// How a test starts a process. Standard input is /dev/null. Every signal starts at its default
// and none is blocked, whatever the test runner inherited (a script's background job has SIGINT
// ignored), except those named here.
struct Launch {
  // argv[0] is looked up on PATH when it names no folder.
  std::vector<std::string> argv{};
  // Set in the environment it inherits, or taken out of it where the value is empty.
  std::map<std::string, std::string> env{};
  std::filesystem::path cwd{};  // the test's own when empty
  std::string stdoutPath = "/dev/null";
  std::string stderrPath = "/dev/null";
  // Ignored from the start, as in a shell's background job.
  std::vector<int> ignoredSignals{};
  // The largest file it may write (RLIMIT_FSIZE), 0 for no limit: a full disk without a disk.
  // SIGXFSZ is ignored then, so that a write past it fails with EFBIG instead.
  std::uint64_t fileSizeLimit = 0;
  // Descriptors of the test's handed to it: {its number in the process, the test's own}.
  std::vector<std::pair<int, int>> descriptors{};
};

// The status of a process that a signal ended: this plus the signal's number.
inline constexpr int kKilledBySignal = 1000;

// A process that a test started; the one launcher of the tests. The destructor kills and reaps
// one that is still running (a stopped one too).
class Process {
 public:
  // Throws std::runtime_error, naming the program and why, when it cannot be started.
  explicit Process(const Launch& launch);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int signal) const;
  void Stop() const;      // SIGSTOP: a window's contents stay as they are
  void Continue() const;  // SIGCONT
  bool Running();
  // The exit status (kKilledBySignal + N after signal N), or nothing when it is still running
  // after `limit`.
  std::optional<int> Wait(std::chrono::milliseconds limit);
  // Kills it if it still runs, and gives its status.
  int Kill();
  // The most memory it held, once it has ended.
  long PeakRssKb() const { return peakRssKb_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  long peakRssKb_ = 0;
};

}  // namespace test_support
