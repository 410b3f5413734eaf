#include "e2e/run_bounce.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "host/session/image_files.h"

namespace e2e {

namespace fs = std::filesystem;

Child::Child(const Scratch& scratch, const std::vector<std::string>& args, const Spawn& spawn)
    : scratch_(scratch),
      outPath_(spawn.stdoutPath.empty() ? scratch.Path("stdout.txt") : spawn.stdoutPath) {
  std::vector<std::string> words = {BOUNCE_EXE};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err =
      ::open(scratch.Path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0 || err < 0) throw std::runtime_error("cannot open the run's streams");
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only what is safe between fork and exec.
    for (int signal = 1; signal < NSIG; ++signal) {
      if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_DFL);
    }
    for (const int signal : spawn.ignoredSignals) ::signal(signal, SIG_IGN);
    if (spawn.fileSizeLimit != 0) {
      const struct rlimit limit = {spawn.fileSizeLimit, spawn.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGXFSZ, SIG_IGN);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in);
  ::close(out);
  ::close(err);
  if (pid_ < 0) throw std::runtime_error("fork failed");
}

Child::~Child() {
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    Wait(std::chrono::seconds(10));
  }
}

void Child::Signal(int signal) const { ::kill(pid_, signal); }

bool Child::Running() {
  if (ended_) return false;
  int raw = 0;
  struct rusage usage {};
  const pid_t got = ::wait4(pid_, &raw, WNOHANG, &usage);
  if (got == pid_) {
    ended_ = true;
    raw_ = raw;
    peakRssKb_ = usage.ru_maxrss;
  }
  return !ended_;
}

Run Child::Wait(std::chrono::milliseconds limit) {
  Run run;
  if (!WaitUntil([&] { return !Running(); }, limit)) {
    ::kill(pid_, SIGKILL);
    while (Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run.status = kDidNotEnd;
  } else {
    run.status = WIFEXITED(raw_) ? WEXITSTATUS(raw_) : kKilledBySignal + WTERMSIG(raw_);
  }
  run.peakRssKb = peakRssKb_;
  if (outPath_ == scratch_.Path("stdout.txt")) run.out = scratch_.Read("stdout.txt");
  run.err = scratch_.Read("stderr.txt");
  return run;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

Run RunBounce(const Scratch& scratch, const std::vector<std::string>& args, const Spawn& spawn) {
  return Child(scratch, args, spawn).Wait(std::chrono::minutes(2));
}

std::vector<TraceEvent> ReadTrace(const std::string& path) {
  std::ifstream in(path);
  std::vector<TraceEvent> events;
  std::string line;
  auto field = [&](const std::string& name) -> std::string {
    const std::string key = "\"" + name + "\":";
    const auto at = line.find(key);
    if (at == std::string::npos) return "";
    auto start = at + key.size();
    auto end = line.find_first_of(",}", start);
    std::string v = line.substr(start, end - start);
    if (!v.empty() && v.front() == '"') v = v.substr(1, v.size() - 2);
    return v;
  };
  while (std::getline(in, line)) {
    TraceEvent e;
    e.t = std::stoull(field("t"));
    e.event = field("event");
    if (e.event == "speaker") e.hz = std::stod(field("hz"));
    if (e.event == "mode") e.mode = std::stoi(field("mode"));
    if (e.event == "key" || e.event == "exit") e.code = std::stoi(field("code"));
    events.push_back(e);
  }
  return events;
}

Shot ReadShot(const std::string& path, const tools::RgbPalette& palette) {
  Shot shot;
  std::vector<std::uint8_t> rgb;
  std::string error;
  if (!host::ReadPng(path, shot.width, shot.height, rgb, error)) throw std::runtime_error(error);
  auto expand = [](int v8) {
    const int v = v8 / 4;
    return (v << 2) | (v >> 4);
  };
  shot.index.assign(static_cast<std::size_t>(shot.width) * shot.height, -1);
  for (std::size_t p = 0; p < shot.index.size(); ++p) {
    for (int i = 0; i < 256; ++i) {
      if (rgb[3 * p] == expand(palette[3 * i]) && rgb[3 * p + 1] == expand(palette[3 * i + 1]) &&
          rgb[3 * p + 2] == expand(palette[3 * i + 2])) {
        shot.index[p] = i;
        break;
      }
    }
  }
  shot.rgb = std::move(rgb);
  return shot;
}

bool Shot::AllBlack() const {
  return std::all_of(rgb.begin(), rgb.end(), [](std::uint8_t v) { return v == 0; });
}

tools::RgbPalette TestPalette() {
  // Distinct after the loader drops the two low bits: 64 levels per component.
  tools::RgbPalette p{};
  for (int i = 0; i < 256; ++i) {
    p[3 * i] = static_cast<std::uint8_t>((i & 0x3F) << 2);
    p[3 * i + 1] = static_cast<std::uint8_t>(((i >> 6) & 3) << 6);
    p[3 * i + 2] = static_cast<std::uint8_t>(255 - ((i & 0x3F) << 2));
  }
  return p;
}

tools::IndexedPicture TestSpriteSheet() {
  tools::IndexedPicture pic{320, 200, std::vector<std::uint8_t>(320 * 200, 0)};
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 15; ++x) {
      const int d = (x - 7) * (x - 7) + (y - 7) * (y - 7);
      if (d <= 49) pic.pixels[x + 320 * y] = static_cast<std::uint8_t>(200 + d % 3);
    }
  }
  for (int y = 0; y < 7; ++y) {
    for (int x = 32; x < 75; ++x) pic.pixels[x + 320 * y] = y == 0 || y == 6 ? 240 : 241;
  }
  // Something below the sprites that the background hides.
  for (int x = 0; x < 320; ++x) pic.pixels[x + 320 * 100] = 99;
  return pic;
}

tools::IndexedPicture TestBackground() {
  tools::IndexedPicture pic{320, 200, std::vector<std::uint8_t>(320 * 200)};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      pic.pixels[x + 320 * y] = static_cast<std::uint8_t>(1 + (x / 8 + y / 8) % 50);
    }
  }
  return pic;
}

void WriteTestPictures(const Scratch& scratch) {
  scratch.Write("6picts.pcx", tools::EncodePcx(TestSpriteSheet(), TestPalette()));
  tools::RgbPalette other{};  // the background's own colours are never used
  other.fill(77);
  scratch.Write("6pozadie.pcx", tools::EncodePcx(TestBackground(), other));
}

}  // namespace e2e
