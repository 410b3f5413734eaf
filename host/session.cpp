/*
 * Runs one program on a machine, as the options ask, and gives back its exit status. RunSession
 * first checks the inputs and output places, then opens the trace and key files, builds the
 * machine, attaches the listeners, schedules the keys and starts the run. During the run, console
 * text, trace lines and key records are written as they happen and screenshots are taken at
 * retraces, while speaker changes are only gathered, to be rendered as a WAV afterwards. The
 * listeners borrow their FILE pointers, which RunSession owns.
 */
#include "host/session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "host/disk_file_system.h"
#include "host/frame.h"
#include "host/image_files.h"
#include "host/key_script.h"
#include "host/run_program.h"
#include "platform/audio/speaker_synth.h"

namespace host {

namespace {

constexpr int kWavRate = 48000;
constexpr float kWavAmplitude = 0.5f;
constexpr int kBadHostInput = 2;

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using OutFile = std::unique_ptr<std::FILE, FileCloser>;

void Complain(const std::string& message) { std::fprintf(stderr, "bounce: %s\n", message.c_str()); }

class ConsoleOut : public platform::MachineListener {
 public:
  void OnConsole(platform::Micros, std::string_view text) override {
    // The view need not end in a null character, so its length is passed. The flush shows the text
    // during the run even when standard output is a pipe.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
};

class TraceWriter : public platform::MachineListener {
 public:
  explicit TraceWriter(std::FILE* out) : out_(out) {}
  void OnModeSet(platform::Micros t, std::uint8_t mode) override {
    std::fprintf(out_, "{\"t\":%llu,\"event\":\"mode\",\"mode\":%u}\n", Ull(t), unsigned{mode});
  }
  void OnSpeaker(platform::Micros t, double hz) override {
    // Exactly zero is written as a bare 0, while 0.001 comes out as 0.00, so the two stay distinct
    // in the trace.
    if (hz == 0.0) {
      std::fprintf(out_, "{\"t\":%llu,\"event\":\"speaker\",\"hz\":0}\n", Ull(t));
    } else {
      std::fprintf(out_, "{\"t\":%llu,\"event\":\"speaker\",\"hz\":%.2f}\n", Ull(t), hz);
    }
  }
  void OnKey(platform::Micros t, std::uint8_t code) override {
    std::fprintf(out_, "{\"t\":%llu,\"event\":\"key\",\"code\":%u}\n", Ull(t), unsigned{code});
  }
  void OnExit(platform::Micros t, std::uint8_t code) override {
    std::fprintf(out_, "{\"t\":%llu,\"event\":\"exit\",\"code\":%u}\n", Ull(t), unsigned{code});
  }

 private:
  static unsigned long long Ull(platform::Micros t) { return static_cast<unsigned long long>(t); }
  std::FILE* out_;
};

class KeyRecorder : public platform::MachineListener {
 public:
  explicit KeyRecorder(std::FILE* out) : out_(out) {}
  void OnKey(platform::Micros t, std::uint8_t code) override {
    const std::string line = FormatKeyEvent({t, code});
    std::fwrite(line.data(), 1, line.size(), out_);
  }

 private:
  std::FILE* out_;
};

class ScreenshotTaker : public platform::MachineListener {
 public:
  explicit ScreenshotTaker(std::vector<ScreenshotRequest> shots) : shots_(std::move(shots)) {
    // Sorting by time lets the single index next_ walk the list; requests for the same moment keep
    // their given order.
    std::stable_sort(shots_.begin(), shots_.end(),
                     [](const auto& a, const auto& b) { return a.at < b.at; });
  }
  void OnRetraceStart(platform::Micros t, const platform::Machine& m) override {
    // A request is met by the first retrace at or after its time. With shots at 100 and 120 and a
    // retrace at 130, both are written from one frame, latched once.
    if (next_ >= shots_.size() || shots_[next_].at > t) return;
    frame_.Latch(t, m);
    const auto rgb = frame_.Rgb();
    for (; next_ < shots_.size() && shots_[next_].at <= t; ++next_) {
      std::string error;
      if (!WritePng(shots_[next_].file, kFrameWidth, kFrameHeight, rgb.data(), error)) {
        Complain(error);
        failed_ = true;
      }
    }
  }
  bool Failed() const { return failed_; }

 private:
  std::vector<ScreenshotRequest> shots_;
  std::size_t next_ = 0;
  Frame frame_;
  bool failed_ = false;
};

class SpeakerLog : public platform::MachineListener {
 public:
  void OnSpeaker(platform::Micros t, double hz) override { changes_.push_back({t, hz}); }
  std::vector<std::int16_t> Render(platform::Micros end) const {
    platform::SpeakerSynth synth(kWavRate, kWavAmplitude);
    for (const auto& c : changes_) synth.Push(c.first, c.second);
    // The length follows the end time in microseconds: 2,500,000 gives 120,000 samples.
    // Multiplying before dividing keeps short runs, so 500 gives 24.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(end * kWavRate / 1000000));
    synth.Render(samples.data(), samples.size());
    return samples;
  }

 private:
  std::vector<std::pair<platform::Micros, double>> changes_;
};

// A null result means no path was given or the open failed; only a failure clears ok. Nothing here
// sets ok to true, so one flag can serve several calls.
OutFile OpenOutput(const std::string& path, bool& ok) {
  if (path.empty()) return nullptr;
  OutFile f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    Complain("cannot write " + path + ": " + std::strerror(errno));
    ok = false;
  }
  return f;
}

// Creates nothing, so a refusal leaves no stray file behind. A bare name such as shot.png has no
// parent, and the current directory is checked instead.
bool CanWriteInto(const std::string& path) {
  const auto parent = std::filesystem::path(path).parent_path();
  const std::string dir = parent.empty() ? "." : parent.string();
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && std::filesystem::is_directory(path, ec)) return false;
  return std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK) == 0;
}

}  // namespace

int RunSession(const Options& options, FrontEnd* frontEnd) {
  std::vector<KeyEvent> keys;
  if (!options.keysFile.empty()) {
    std::ifstream in(options.keysFile, std::ios::binary);
    if (!in) {
      Complain("cannot read key script " + options.keysFile + ": " + std::strerror(errno));
      return kBadHostInput;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    if (!ParseKeyScript(text, keys, error)) {
      Complain(options.keysFile + ": " + error);
      return kBadHostInput;
    }
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(options.dir, ec)) {
    Complain("--dir " + options.dir + " is not a directory");
    return kBadHostInput;
  }
  for (const auto& shot : options.screenshots) {
    if (!CanWriteInto(shot.file)) {
      Complain("cannot write screenshot " + shot.file);
      return kBadHostInput;
    }
  }
  if (!options.wavFile.empty() && !CanWriteInto(options.wavFile)) {
    Complain("cannot write " + options.wavFile);
    return kBadHostInput;
  }
  // Opening for writing empties an existing file, so it waits until the checks above have passed.
  // Both opens are tried before ok is tested, so each failure gets its own message.
  bool ok = true;
  OutFile trace = OpenOutput(options.traceFile, ok);
  OutFile record = OpenOutput(options.recordKeysFile, ok);
  if (!ok) return kBadHostInput;

  // Declared before the machine, which is given a pointer to it, so that it is destroyed later.
  DiskFileSystem files(options.dir);
  platform::Machine machine({.heapBytes = options.heapBytes, .files = &files});

  ConsoleOut console;
  machine.AddListener(&console);
  std::unique_ptr<TraceWriter> traceWriter;
  if (trace) {
    traceWriter = std::make_unique<TraceWriter>(trace.get());
    machine.AddListener(traceWriter.get());
  }
  std::unique_ptr<KeyRecorder> recorder;
  if (record) {
    recorder = std::make_unique<KeyRecorder>(record.get());
    machine.AddListener(recorder.get());
  }
  ScreenshotTaker shots(options.screenshots);
  machine.AddListener(&shots);
  SpeakerLog speaker;
  if (!options.wavFile.empty()) machine.AddListener(&speaker);

  for (const auto& k : keys) machine.ScheduleKey(k.at, k.code);
  if (options.stopAt) machine.PowerOffAt(*options.stopAt, kStopAtStatus);
  if (frontEnd != nullptr) frontEnd->Attach(machine);

  const int status = RunProgram(machine);

  if (!options.wavFile.empty()) {
    std::string error;
    // Rendering up to the machine's final time, not the last speaker change, keeps a closing tone
    // or silence at its full length.
    if (!WriteWav(options.wavFile, kWavRate, speaker.Render(machine.Now()), error)) {
      Complain(error);
    }
  }
  if (frontEnd != nullptr) frontEnd->Finish(machine, status);
  return status;
}

}  // namespace host
