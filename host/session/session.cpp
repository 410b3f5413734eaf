#include "host/session/session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "host/core/key_spacing.h"
#include "host/core/pc_keys.h"
#include "host/core/player_input.h"
#include "host/core/replay_pictures.h"
#include "host/core/replay_run.h"
#include "host/core/run_program.h"
#include "host/session/disk_file_system.h"
#include "host/session/key_script.h"
#include "host/session/output_file.h"
#include "host/session/picture_dir.h"
#include "host/session/progress_line.h"
#include "host/session/replay_files.h"
#include "host/session/report.h"
#include "host/session/run_outputs.h"
#include "host/session/stop_signals.h"

namespace host {

namespace {

// How often a headless run looks for a stop signal, in virtual time: a moment for a person,
// and rare enough to cost nothing.
constexpr platform::Micros kSignalCheckInterval = 10000;

class ConsoleOut : public RunOutput {
 public:
  explicit ConsoleOut(ProgressLine* progress) : progress_(progress) {}
  void OnConsole(platform::Micros, std::string_view text) override {
    if (failed_) return;
    // The program's text on a line of its own, not after the progress on the same terminal.
    if (progress_ != nullptr) progress_->Wipe();
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
      Complain(std::string("standard output: ") + std::strerror(errno));
      failed_ = true;
    }
  }
  bool Finish(platform::Micros) override { return !failed_; }

 private:
  ProgressLine* progress_;
  bool failed_ = false;
};

std::uint64_t WallMicros() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// A headless run has no front end to pace it; this one watches for a stop signal, stops a
// replay whose run the host stopped where it stopped, after everything of that moment, and
// keeps the progress line when there is one.
class SignalWatch : public platform::Pacer {
 public:
  SignalWatch(std::optional<platform::Micros> stop, ProgressLine* progress)
      : stop_(stop), progress_(progress) {}

  void Start(platform::Machine& machine) { Next(machine, machine.Now()); }
  void Pace(platform::Micros t, platform::Machine& machine) override {
    if (const int signal = StopSignal()) throw platform::PowerOff{kStatusSignalBase + signal};
    if (stop_ && t >= *stop_) throw platform::PowerOff{0};
    // The clock is read a tenth as often as the signal is looked for: at thousands of times
    // real time, reading it at every call would cost a headless hour 5 % of its time.
    if (progress_ != nullptr && t >= nextLook_) {
      nextLook_ = t + kProgressLook;
      progress_->Update(t, WallMicros());
    }
    Next(machine, t);
  }

 private:
  void Next(platform::Machine& machine, platform::Micros t) {
    platform::Micros interval = kSignalCheckInterval;
    if (stop_ && *stop_ > t) interval = std::min(interval, *stop_ - t);
    machine.SetPacer(this, interval);
  }

  static constexpr platform::Micros kProgressLook = 10 * kSignalCheckInterval;
  std::optional<platform::Micros> stop_;
  ProgressLine* progress_;
  platform::Micros nextLook_ = 0;
};

// Why a picture that the run will take cannot be written at `path`, or "" when it can: looked
// at before the run, so that the run is refused with the reason instead of losing the picture.
std::string WhyNotWritable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    return ::access(path.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
  }
  if (errno != ENOENT) return std::strerror(errno);
  const auto parent = std::filesystem::path(path).parent_path();
  const std::string dir = parent.empty() ? "." : parent.string();
  if (::stat(dir.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  return ::access(dir.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
}

// What tells two names of one file apart from two files. Devices such as /dev/null take any
// number of writers.
std::string FileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISCHR(st.st_mode)) return "";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  std::error_code ec;
  const auto canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(path), ec);
  return "path " + (ec ? path : canonical.string());
}

struct NamedOutput {
  std::string option;
  std::string path;
};

bool RefuseSharedFiles(const std::vector<NamedOutput>& outputs) {
  std::vector<std::string> identities;
  for (const auto& output : outputs) identities.push_back(FileIdentity(output.path));
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (!identities[i].empty() && identities[i] == identities[j]) {
        Complain(outputs[j].option + " " + Printable(outputs[j].path) + " and " +
                 outputs[i].option + " " + Printable(outputs[i].path) + " name the same file");
        return true;
      }
    }
  }
  return false;
}

// An input named as an output would be destroyed before it is read: the key script, or a
// picture of --dir by any of its names (a link, another case, one not there yet, which the
// game would then read).
bool RefuseInputsAsOutputs(const Options& options, const std::vector<NamedOutput>& outputs) {
  const std::string keys = options.keysFile.empty() ? "" : FileIdentity(options.keysFile);
  const std::string replay = options.replayFile.empty() ? "" : FileIdentity(options.replayFile);
  const std::string dir = FileIdentity(options.dir);
  std::vector<std::string> pictures;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(options.dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (IsPictureName(it->path().filename().string())) {
      pictures.push_back(FileIdentity(it->path().string()));
    }
  }
  for (const auto& output : outputs) {
    const std::string identity = FileIdentity(output.path);
    const auto where = std::filesystem::path(output.path).parent_path();
    const bool named = IsPictureName(std::filesystem::path(output.path).filename().string()) &&
                       FileIdentity(where.empty() ? "." : where.string()) == dir;
    const char* is = nullptr;
    if (!identity.empty() && identity == keys) {
      is = "is the --keys script";
    } else if (!identity.empty() && identity == replay) {
      is = "is the --replay file";
    } else if (named || (!identity.empty() &&
                         std::find(pictures.begin(), pictures.end(), identity) != pictures.end())) {
      is = "is a picture that the game reads";
    }
    if (is != nullptr) {
      Complain(output.option + " " + Printable(output.path) + " " + is + ", not an output");
      return true;
    }
  }
  return false;
}

// With bindings or one switch asked for, a key script is what a player's keyboard sent, and it
// goes through the input core as the window's keys do; otherwise its codes are what the game
// saw, as --record-keys writes them, and reach port 60h as they are.
void ScheduleKeys(platform::Machine& machine, const std::vector<KeyEvent>& keys,
                  const Options& options) {
  if (!options.keysThroughBindings) {
    for (const auto& k : keys) machine.ScheduleKey(k.at, k.code);
    return;
  }
  PlayerInput input(options.bindings);
  ScanCodeReader reader;
  KeySpacing spacing;
  for (const KeyEvent& k : keys) {
    const ScanCodeReader::Change change = reader.Read(k.code);
    if (change.key == Key::kNone) continue;
    for (const std::uint8_t b : input.OnKey(change.key, change.down, false).bytes) {
      spacing.Send(machine, k.at, b);
    }
  }
}

// Says how the run compares with its replay: with --verify one line and the status of the check,
// otherwise a line only when it differs, and the run's own status.
int ReplayVerdict(const Options& options, const ReplayChecker& checker,
                  std::optional<platform::Micros> upTo, int status) {
  const std::string name = Printable(options.replayFile);
  if (const auto& mismatch = checker.Mismatch()) {
    Complain(name + ": " + DescribeMismatch(*mismatch));
    return options.verify ? kStatusReplayDiffers : status;
  }
  if (!options.verify) return status;
  std::string line = "bounce: " + name + ": verified";
  if (upTo) line += " up to " + FormatMillis(*upTo) + " ms (--stop-at)";
  line += ", " + std::to_string(checker.Frames()) + " frames and " +
          std::to_string(checker.Compared()) + " checkpoints alike\n";
  if (std::fputs(line.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    Complain(std::string("standard output: ") + std::strerror(errno));
    return kStatusOutputFailed;
  }
  return 0;
}

}  // namespace

int RunSession(const Options& options, FrontEnd* frontEnd, const VideoOpener& openVideo) {
  std::vector<KeyEvent> keys;
  std::string error;
  if (!options.keysFile.empty() && !ReadKeyScript(options.keysFile, keys, error)) {
    // Waiting for the script's writer, as on any wait, a stop signal ends the run.
    if (const int signal = StopSignal()) return kStatusSignalBase + signal;
    Complain(error);
    return kStatusBadInput;
  }
  std::optional<Replay> replay;
  if (!options.replayFile.empty()) {
    replay.emplace();
    if (!ReadReplay(options.replayFile, *replay, error)) {
      if (const int signal = StopSignal()) return kStatusSignalBase + signal;
      Complain(error);
      return kStatusBadInput;
    }
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(options.dir, ec)) {
    Complain("--dir " + Printable(options.dir) + " is not a directory");
    return kStatusBadInput;
  }
  DiskFileSystem files(options.dir);
  // What the game will read, named by its contents, before anything runs.
  std::vector<ReplayPicture> pictures;
  if (replay || !options.recordReplayFile.empty()) pictures = HashPictures(files);
  if (replay) {
    if (const std::string differs = PicturesDiffer(replay->pictures, pictures); !differs.empty()) {
      Complain("--replay " + Printable(options.replayFile) +
               " was made over other pictures than those in " + Printable(options.dir) + ": " +
               differs);
      return kStatusBadInput;
    }
  }
  const std::uint32_t heapBytes = replay ? replay->heapBytes : options.heapBytes;

  // A window that watches a replay may start its run again to seek; what follows one run from its
  // start could not follow that.
  if (replay && frontEnd != nullptr) {
    for (const auto& [given, option] :
         {std::pair{!options.traceFile.empty(), "--trace"},
          std::pair{!options.recordKeysFile.empty(), "--record-keys"},
          std::pair{!options.recordReplayFile.empty(), "--record-replay"},
          std::pair{!options.wavFile.empty(), "--wav"},
          std::pair{!options.videoFile.empty(), "--video"},
          std::pair{!options.screenshots.empty(), "--screenshot"}}) {
      if (given) {
        Complain(std::string(option) +
                 " follows one run from its start, and the window seeks in a replay by starting "
                 "its run again: use it with --headless --replay (F9 saves what is watched)");
        return kStatusBadInput;
      }
    }
  }

  std::vector<NamedOutput> named;
  if (!options.traceFile.empty()) named.push_back({"--trace", options.traceFile});
  if (!options.recordKeysFile.empty()) named.push_back({"--record-keys", options.recordKeysFile});
  if (!options.recordReplayFile.empty()) {
    named.push_back({"--record-replay", options.recordReplayFile});
  }
  if (!options.wavFile.empty()) named.push_back({"--wav", options.wavFile});
  if (!options.videoFile.empty()) named.push_back({"--video", options.videoFile});
  for (const auto& shot : options.screenshots) named.push_back({"--screenshot", shot.file});
  if (RefuseSharedFiles(named) || RefuseInputsAsOutputs(options, named)) return kStatusBadInput;
  for (const auto& shot : options.screenshots) {
    if (const std::string why = WhyNotWritable(shot.file); !why.empty()) {
      Complain("cannot write --screenshot " + Printable(shot.file) + ": " + why);
      return kStatusBadInput;
    }
  }

  // On a terminal a headless run says how far it is, so that one without an end is seen to run.
  std::unique_ptr<ProgressLine> progress;
  if (frontEnd == nullptr && ::isatty(STDERR_FILENO) == 1) {
    std::vector<NamedOutput> growing;
    for (const NamedOutput& output : named) {
      if (output.option != "--screenshot") growing.push_back(output);
    }
    progress = std::make_unique<ProgressLine>(stderr, [growing] {
      std::vector<OutputSize> sizes;
      for (const NamedOutput& output : growing) {
        struct stat st {};
        // A pipe or a device has no size to tell.
        if (::stat(output.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
          sizes.push_back({output.option, static_cast<std::uint64_t>(st.st_size)});
        }
      }
      return sizes;
    });
  }

  std::vector<std::unique_ptr<RunOutput>> outputs;
  // A check says only whether the run is its replay's.
  if (!options.verify) outputs.push_back(std::make_unique<ConsoleOut>(progress.get()));
  // An output that could not be opened refuses the run, unless a stop signal ended the wait for
  // a FIFO's reader: then the run ends before it began, the outputs opened so far completed.
  auto notOpened = [&] {
    const int signal = StopSignal();
    if (signal == 0) {
      Complain(error);
      return kStatusBadInput;
    }
    bool complete = true;
    for (const auto& output : outputs) complete = output->Finish(0) && complete;
    return complete ? kStatusSignalBase + signal : kStatusOutputFailed;
  };
  auto open = [&](const char* option, const std::string& path, bool readBack) {
    return OutputFile::Open(option, path, error, readBack);
  };
  if (!options.traceFile.empty()) {
    auto file = open("--trace", options.traceFile, false);
    if (!file) return notOpened();
    outputs.push_back(MakeTraceLog(std::move(file)));
  }
  if (!options.recordKeysFile.empty()) {
    auto file = open("--record-keys", options.recordKeysFile, false);
    if (!file) return notOpened();
    outputs.push_back(MakeKeyRecording(std::move(file)));
  }
  ReplayRecording* replayRecording = nullptr;
  if (!options.recordReplayFile.empty()) {
    auto file = open("--record-replay", options.recordReplayFile, false);
    if (!file) return notOpened();
    auto recording = std::make_unique<ReplayRecording>(std::move(file), pictures, heapBytes);
    replayRecording = recording.get();
    outputs.push_back(std::move(recording));
  }
  if (!options.wavFile.empty()) {
    // Read back only to make room for the RF64 header of a very long run.
    auto file = open("--wav", options.wavFile, true);
    if (!file) return notOpened();
    outputs.push_back(MakeWavRecording(std::move(file)));
  }
  if (!options.screenshots.empty()) outputs.push_back(MakeScreenshots(options.screenshots));
  if (!options.videoFile.empty()) {
    // In real time, encoders that cannot keep pace slow the play, and the player is told.
    OutputNotice notice;
    if (frontEnd != nullptr) notice = [frontEnd](const std::string& n) { frontEnd->Notice(n); };
    auto video =
        openVideo ? openVideo(options.videoFile, options.videoSize, notice, error) : nullptr;
    if (!video) {
      if (!openVideo) error = "--video: this program records no video";
      return notOpened();
    }
    outputs.push_back(std::move(video));
  }

  // A front end that watches a replay feeds its keys, stops at its end and says where it differs
  // itself; it may start the run again on a fresh machine, to seek.
  const bool watching = replay && frontEnd != nullptr;
  if (watching) frontEnd->Watch(*replay);

  // Where the run is switched off: --stop-at, or a replay's end.
  bool switchOff = options.stopAt.has_value();
  platform::Micros offAt = options.stopAt.value_or(0);
  int offStatus = kStopAtStatus;
  std::optional<platform::Micros> stopAt;
  bool cutShort = false;
  if (replay && !watching) {
    const ReplayEnd& end = replay->end;
    cutShort = options.stopAt && *options.stopAt < end.at;
    if (!cutShort) {
      // A program that does not end where its replay did is stopped just after.
      offStatus = 0;
      switchOff = end.how != ReplayEnd::How::kStop;
      if (end.how == ReplayEnd::How::kExit) offAt = end.at + 1;
      if (end.how == ReplayEnd::How::kOff) offAt = end.at;
      if (end.how == ReplayEnd::How::kStop) stopAt = end.at;
    }
  }

  std::optional<platform::Machine> machine;
  std::optional<ReplayChecker> checker;
  SignalWatch signalWatch(frontEnd == nullptr ? stopAt : std::nullopt, progress.get());
  int signal = 0;
  int status = 0;
  for (;;) {
    machine.emplace(platform::MachineConfig{.heapBytes = heapBytes, .files = &files});
    for (const auto& output : outputs) machine->AddListener(output.get());
    if (replay && !watching) {
      for (const KeyEvent& k : replay->keys) machine->ScheduleKey(k.at, k.code);
      checker.emplace(*replay);
      machine->AddListener(&*checker);
    } else if (!replay) {
      ScheduleKeys(*machine, keys, options);
    }
    if (switchOff) machine->PowerOffAt(offAt, offStatus);
    if (frontEnd != nullptr) {
      frontEnd->Attach(*machine);
    } else {
      signalWatch.Start(*machine);
    }
    if (progress) progress->Start(WallMicros());
    signal = StopSignal();
    // A replay stopped at power-on never ran.
    const bool stoppedAtOnce = stopAt && *stopAt == 0;
    try {
      status = signal != 0 ? kStatusSignalBase + signal : stoppedAtOnce ? 0 : RunProgram(*machine);
    } catch (const RunAgain&) {
      // The front end seeks: the run starts again from power-on.
      continue;
    }
    break;
  }
  if (replayRecording != nullptr && switchOff && machine->Now() == offAt) {
    replayRecording->SwitchedOff();
  }
  // What the outputs say as they finish comes on lines of their own.
  if (progress) progress->Wipe();

  bool complete = true;
  for (const auto& output : outputs) complete = output->Finish(machine->Now()) && complete;
  int end = frontEnd != nullptr ? frontEnd->Finish(*machine, status) : status;
  if (checker && signal == 0 && StopSignal() == 0) {
    checker->Finish(machine->Now(), cutShort);
    end = ReplayVerdict(options, *checker, cutShort ? options.stopAt : std::nullopt, end);
  }
  // A stop signal that came after the program's own end still says how the process ended.
  if (const int late = StopSignal(); late != 0 && end == status) end = kStatusSignalBase + late;
  return complete ? end : kStatusOutputFailed;
}

}  // namespace host
