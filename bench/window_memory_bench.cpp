// Peak resident memory of the window front end on the processor path, the one it chooses under
// an X server without a GPU: the game in a window on a private Xvfb, muted, for 4 s of play.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& env, int displayFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (displayFd >= 0) posix_spawn_file_actions_adddup2(&actions, displayFd, 3);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> envStrings = env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "BOUNCE_DISPLAY" &&
        name != "SDL_VIDEODRIVER") {
      envStrings.push_back(entry);
    }
  }
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// Xvfb on a display number of its own choosing.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1440x24", "-nolisten", "tcp"},
                 {}, fds[1]);
    close(fds[1]);
    char buffer[16] = {};
    const ssize_t n = pid_ > 0 ? read(fds[0], buffer, sizeof buffer - 1) : -1;
    close(fds[0]);
    if (n > 0) display_.append(":").append(std::to_string(std::stoi(buffer)));
  }
  ~Xvfb() { Stop(pid_); }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

long HighWaterKb(pid_t pid) {
  std::string path = "/proc/";
  path.append(std::to_string(pid)).append("/status");
  std::ifstream status(path);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

void BM_WindowPeakMemory(benchmark::State& state) {
  const Xvfb x;
  if (x.Display().empty()) {
    state.SkipWithError("cannot start Xvfb (scripts/install-deps.sh window-test installs it)");
    return;
  }
  long peakKb = 0;
  for (auto _ : state) {
    const pid_t bounce =
        Spawn({BOUNCE_EXE, "--dir", BOUNCE_DATA_DIR, "--mute", "--scale",
               std::to_string(state.range(0)), "--stop-at", "4000"},
              {std::string("DISPLAY=").append(x.Display()), "SDL_VIDEODRIVER=x11"}, -1);
    if (bounce <= 0) {
      state.SkipWithError("cannot start bounce");
      return;
    }
    // The high-water mark goes with the process when it is reaped, so it is read until then.
    int status = 0;
    while (waitpid(bounce, &status, WNOHANG) == 0) {
      peakKb = std::max(peakKb, HighWaterKb(bounce));
      std::this_thread::sleep_for(20ms);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 124) {
      state.SkipWithError("the window did not run its 4 s");
      return;
    }
  }
  state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024;
}
BENCHMARK(BM_WindowPeakMemory)
    ->ArgName("scale")
    ->Arg(3)
    ->Arg(6)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
