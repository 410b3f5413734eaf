// Peak resident memory of the window front end on the processor path, the one it chooses under
// an X server without a GPU: the game in a window on a private Xvfb, muted, for 4 s of play; and
// the same window while F10 records at the largest size for a minute.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// `dir` is where it runs (the bench's own when empty), `err` where its standard error goes.
pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& env, int displayFd,
            const std::string& dir = "", const std::string& err = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (displayFd >= 0) posix_spawn_file_actions_adddup2(&actions, displayFd, 3);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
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

// A line of /proc/PID/status in kB: "VmHWM:" the high-water mark, "VmRSS:" what is resident now.
long StatusKb(pid_t pid, const std::string& field) {
  std::string path = "/proc/";
  path.append(std::to_string(pid)).append("/status");
  std::ifstream status(path);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  }
  return 0;
}
long HighWaterKb(pid_t pid) { return StatusKb(pid, "VmHWM:"); }

// Runs a helper to its end, with `display`; its exit status, or -1.
int RunOn(const std::string& display, std::vector<std::string> argv) {
  const pid_t pid = Spawn(std::move(argv), {"DISPLAY=" + display}, -1);
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

// F10 at 4096 x 3072 for 60 s of wall time. The encoders cannot keep pace at that size on
// this machine, so the queue between the game and them stays full and play slows to wait: the
// memory is the encoders' own working set and the queue's bound, flat from the first seconds
// on, where it once grew by every frame the encoders had not taken yet. Also counted: what
// 60 s of wall time held of play, and its frames, none dropped.
void BM_WindowRecordingPeakMemory(benchmark::State& state) {
  constexpr auto kRecording = 60s;
  const Xvfb x;
  if (x.Display().empty()) {
    state.SkipWithError("cannot start Xvfb (scripts/install-deps.sh window-test installs it)");
    return;
  }
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("bounce-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string err = (dir / "err.txt").string();
  long peakKb = 0, at10Kb = 0, at60Kb = 0;
  for (auto _ : state) {
    const pid_t bounce =
        Spawn({BOUNCE_EXE, "--dir", BOUNCE_DATA_DIR, "--mute", "--video-size", "4096x3072"},
              {std::string("DISPLAY=").append(x.Display()), "SDL_VIDEODRIVER=x11"}, -1,
              dir.string(), err);
    if (bounce <= 0) {
      state.SkipWithError("cannot start bounce");
      break;
    }
    const auto seen = std::chrono::steady_clock::now() + 20s;
    while (RunOn(x.Display(), {"xdotool", "search", "--name", "^bounce$"}) != 0 &&
           std::chrono::steady_clock::now() < seen) {
      std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(1s);
    if (RunOn(x.Display(), {"xdotool", "key", "F10"}) != 0) {
      Stop(bounce);
      state.SkipWithError("cannot reach the window with xdotool");
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto now = start; now < start + kRecording; now = std::chrono::steady_clock::now()) {
      const long rss = StatusKb(bounce, "VmRSS:");
      if (now < start + 10s) at10Kb = rss;
      at60Kb = rss;
      std::this_thread::sleep_for(100ms);
    }
    RunOn(x.Display(), {"xdotool", "key", "F10"});
    // The file is finished in the background, and the end of the run waits for it.
    kill(bounce, SIGTERM);
    int status = 0;
    while (waitpid(bounce, &status, WNOHANG) == 0) {
      peakKb = std::max(peakKb, HighWaterKb(bounce));
      std::this_thread::sleep_for(20ms);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 143) {
      state.SkipWithError(("the window did not end as a signal ends it: " + ReadFile(err)).c_str());
      break;
    }
  }
  const std::string said = ReadFile(err);
  const std::string file = (dir / "bounce-0001.mp4").string();
  const auto probe = [&](const std::string& entry) {
    const std::string command =
        "ffprobe -v error -select_streams v -show_entries stream=" + entry + " -of csv=p=0 " + file;
    FILE* p = popen(command.c_str(), "r");
    double value = 0;
    if (p == nullptr) return value;
    if (std::fscanf(p, "%lf", &value) != 1) value = 0;
    pclose(p);
    return value;
  };
  state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024;
  state.counters["rss_at_10s_MB"] = static_cast<double>(at10Kb) / 1024;
  state.counters["rss_at_60s_MB"] = static_cast<double>(at60Kb) / 1024;
  state.counters["play_s"] = probe("duration");
  state.counters["frames"] = probe("nb_frames");
  state.counters["told"] = said.find("would keep pace") != std::string::npos ? 1 : 0;
  std::fprintf(stderr, "%s", said.c_str());
  fs::remove_all(dir);
}
BENCHMARK(BM_WindowRecordingPeakMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
