/*
 * Starts a program in a child process with chosen streams, environment, signals and descriptors,
 * and follows it to its end. The constructor prepares the strings and streams before the fork and
 * learns through a pipe whether exec worked, so it either leaves a started program or throws. Wait
 * is the one place that collects the child's end and stores it in status_; Running, Kill and the
 * destructor rely on it, and Signal sends nothing once status_ is set.
 */
#include "support/process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test_support {

namespace {

namespace fs = std::filesystem;

// The program's file as execve wants it, looked up on PATH as a shell would.
std::string ProgramPath(const std::string& name) {
  // A name with a slash is taken as it is, unchecked; if it cannot be run, exec fails and the
  // constructor reports that.
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  // The last directory has no colon after it, so the end of the string stands in. In
  // "/usr/bin:/bin" the pieces end at 8 and 13, and at = 14 then ends the loop.
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(at, colon - at)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    at = colon + 1;
  }
  return "";
}

std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv = *e;
    const auto eq = kv.find('=');
    // Splits at the first equals sign, so a value may contain more of them: "A=b=c" gives A the
    // value "b=c".
    if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [key, value] : changes) {
    // An empty value in the changes removes the variable instead of setting it to nothing.
    if (value.empty()) {
      all.erase(key);
    } else {
      all[key] = value;
    }
  }
  std::vector<std::string> env;
  for (const auto& [key, value] : all) env.push_back(key + "=" + value);
  return env;
}

// The pointers lead into the strings of words, which must stay alive and unchanged until exec; the
// closing null is the end mark execve needs.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (auto& w : words) pointers.push_back(w.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Process::Process(const Launch& launch) {
  if (launch.argv.empty()) throw std::runtime_error("no program to start");
  const std::string program = ProgramPath(launch.argv[0]);
  if (program.empty()) {
    throw std::runtime_error("cannot start " + launch.argv[0] + ": not found on PATH");
  }
  // Everything the child needs is made here: between fork and exec only system calls are safe.
  std::vector<std::string> words = launch.argv;
  std::vector<std::string> envWords = Environment(launch.env);
  const std::vector<char*> argv = Pointers(words);
  const std::vector<char*> envp = Pointers(envWords);
  // Close-on-exec keeps these descriptors out of the program; the copies that dup2 makes on 0, 1
  // and 2 do not inherit the flag and stay open.
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = ::open(launch.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = ::open(launch.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The child writes its errno here when exec fails; the pipe closes by itself when exec works.
  int report[2] = {-1, -1};
  if (in < 0 || out < 0 || err < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
    for (const int fd : {in, out, err, report[0], report[1]}) {
      if (fd >= 0) ::close(fd);
    }
    throw std::runtime_error("cannot open the streams of " + launch.argv[0]);
  }
  const std::string cwd = launch.cwd.string();
  pid_ = ::fork();
  if (pid_ == 0) {
    // Ignored signals stay ignored across exec, so the parent's settings are cleared first and the
    // requested ones applied after.
    for (int signal = 1; signal < NSIG; ++signal) {
      if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_DFL);
    }
    for (const int signal : launch.ignoredSignals) ::signal(signal, SIG_IGN);
    // Zero means no limit. With SIGXFSZ ignored, a write beyond the limit fails with an error
    // instead of killing the program.
    if (launch.fileSizeLimit != 0) {
      const struct rlimit limit = {launch.fileSizeLimit, launch.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGXFSZ, SIG_IGN);
    }
    // The mask of blocked signals also survives exec, so it is emptied here.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const auto& [theirs, ours] : launch.descriptors) ::dup2(ours, theirs);
    if (cwd.empty() || ::chdir(cwd.c_str()) == 0)
      ::execve(program.c_str(), argv.data(), envp.data());
    // Reached only when chdir or execve failed. The error is saved at once, before another call
    // can change it.
    const int error = errno;
    [[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  // The parent must give up its own write end too, or the read below would never see the end of
  // the pipe.
  for (const int fd : {in, out, err, report[1]}) ::close(fd);
  if (pid_ < 0) {
    ::close(report[0]);
    throw std::runtime_error("cannot start " + launch.argv[0] + ": fork failed");
  }
  int error = 0;
  ssize_t n = 0;
  do {
    n = ::read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  // A full number means that the child failed before the program ran; after a successful exec the
  // read gives 0 bytes. Wait collects the child here because a constructor that throws gets no
  // destructor call.
  if (n == sizeof error) {
    Wait(std::chrono::seconds(10));
    throw std::runtime_error("cannot start " + launch.argv[0] + ": " + std::strerror(error));
  }
}

Process::~Process() {
  if (pid_ > 0) Kill();
}

void Process::Signal(int signal) const {
  // Once the child has been collected, the system may give its number to another process.
  if (pid_ > 0 && !status_) ::kill(pid_, signal);
}
void Process::Stop() const { Signal(SIGSTOP); }
void Process::Continue() const { Signal(SIGCONT); }

bool Process::Running() { return !Wait(std::chrono::milliseconds(0)).has_value(); }

// Looks every 2 ms until the child has ended or the limit has passed, and gives an empty result in
// the latter case. A limit of 0 still looks once, and a known status is returned at once. A
// stopped child counts as running.
std::optional<int> Process::Wait(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!status_) {
    int raw = 0;
    struct rusage usage {};
    const pid_t got = ::wait4(pid_, &raw, WNOHANG, &usage);
    if (got == pid_) {
      // An exit code is kept as it is; death by a signal is stored above kKilledBySignal, so
      // SIGKILL gives kKilledBySignal + 9.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : kKilledBySignal + WTERMSIG(raw);
      peakRssKb_ = usage.ru_maxrss;
      break;
    }
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status_;
}

int Process::Kill() {
  if (!status_) {
    // A stopped process takes SIGKILL too, but continued it cannot hold anything on the way.
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGKILL);
    // SIGKILL takes effect in its own time, so this repeats until the child is collected and
    // status_ holds a value to return.
    while (!Wait(std::chrono::seconds(1))) {
    }
  }
  return *status_;
}

}  // namespace test_support
