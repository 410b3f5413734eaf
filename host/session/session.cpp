#include "host/session/session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "host/core/key_spacing.h"
#include "host/core/pc_keys.h"
#include "host/core/player_input.h"
#include "host/core/run_program.h"
#include "host/session/disk_file_system.h"
#include "host/session/key_script.h"
#include "host/session/output_file.h"
#include "host/session/picture_dir.h"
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
  void OnConsole(platform::Micros, std::string_view text) override {
    if (failed_) return;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
      Complain(std::string("standard output: ") + std::strerror(errno));
      failed_ = true;
    }
  }
  bool Finish(platform::Micros) override { return !failed_; }

 private:
  bool failed_ = false;
};

// A headless run has no front end to pace it; this one only watches for a stop signal.
class SignalWatch : public platform::Pacer {
 public:
  void Pace(platform::Micros, platform::Machine&) override {
    if (const int signal = StopSignal()) throw platform::PowerOff{kStatusSignalBase + signal};
  }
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
  std::error_code ec;
  if (!std::filesystem::is_directory(options.dir, ec)) {
    Complain("--dir " + Printable(options.dir) + " is not a directory");
    return kStatusBadInput;
  }

  std::vector<NamedOutput> named;
  if (!options.traceFile.empty()) named.push_back({"--trace", options.traceFile});
  if (!options.recordKeysFile.empty()) named.push_back({"--record-keys", options.recordKeysFile});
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

  std::vector<std::unique_ptr<RunOutput>> outputs;
  outputs.push_back(std::make_unique<ConsoleOut>());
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
  if (!options.wavFile.empty()) {
    // Read back only to make room for the RF64 header of a very long run.
    auto file = open("--wav", options.wavFile, true);
    if (!file) return notOpened();
    outputs.push_back(MakeWavRecording(std::move(file)));
  }
  if (!options.screenshots.empty()) outputs.push_back(MakeScreenshots(options.screenshots));
  if (!options.videoFile.empty()) {
    // In real time, encoders that cannot keep pace slow the play, and the player is told.
    auto video = openVideo
                     ? openVideo(options.videoFile, options.videoSize, frontEnd != nullptr, error)
                     : nullptr;
    if (!video) {
      if (!openVideo) error = "--video: this program records no video";
      return notOpened();
    }
    outputs.push_back(std::move(video));
  }

  DiskFileSystem files(options.dir);
  platform::Machine machine({.heapBytes = options.heapBytes, .files = &files});
  for (const auto& output : outputs) machine.AddListener(output.get());

  ScheduleKeys(machine, keys, options);
  if (options.stopAt) machine.PowerOffAt(*options.stopAt, kStopAtStatus);
  SignalWatch signalWatch;
  if (frontEnd != nullptr) {
    frontEnd->Attach(machine);
  } else {
    machine.SetPacer(&signalWatch, kSignalCheckInterval);
  }

  const int signal = StopSignal();
  const int status = signal != 0 ? kStatusSignalBase + signal : RunProgram(machine);

  bool complete = true;
  for (const auto& output : outputs) complete = output->Finish(machine.Now()) && complete;
  int end = frontEnd != nullptr ? frontEnd->Finish(machine, status) : status;
  // A stop signal that came after the program's own end still says how the process ended.
  if (const int late = StopSignal(); late != 0 && end == status) end = kStatusSignalBase + late;
  return complete ? end : kStatusOutputFailed;
}

}  // namespace host
