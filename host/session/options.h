#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/core/bindings.h"
#include "host/core/key_lines.h"
#include "host/session/video_request.h"
#include "platform/dos/heap.h"
#include "platform/types.h"

namespace host {

struct ScreenshotRequest {
  platform::Micros at;
  std::string file;
};

// The exit status after --stop-at, as timeout(1) gives it.
inline constexpr int kStopAtStatus = 124;

struct Options {
  bool headless = false;
  bool help = false;
  bool version = false;
  std::string dir = ".";
  bool dirGiven = false;  // --dir; otherwise main looks for the pictures
  std::string keysFile;
  std::string recordKeysFile;
  // --replay, --record-replay, --verify.
  std::string replayFile;
  std::string recordReplayFile;
  bool verify = false;
  std::optional<platform::Micros> stopAt;
  std::vector<ScreenshotRequest> screenshots;
  std::string wavFile;
  std::string traceFile;
  std::string videoFile;
  std::optional<VideoSize> videoSize;
  std::uint32_t heapBytes = platform::DosHeap::kDefaultBytes;
  bool heapGiven = false;
  // Window front end.
  int scale = 3;
  bool fullscreen = false;
  bool mute = false;
  int volume = 40;
  int speed = 100;  // percent of the PC's speed, in the window
  bool pauseOnFocusLoss = true;
  // Where F12, F10 and saved replays go; empty: the player's Pictures and Videos folders.
  std::string shotsDir;
  // Which keys, pad buttons and touch zones play, and the exact and one-switch modes.
  Bindings bindings = DefaultBindings();
  // --bind or --one-switch: a headless run's key script is then a player's keyboard, read
  // through the bindings, not the codes the game saw.
  bool keysThroughBindings = false;
};

// How an option's value is read, with what the texts say of the values it takes: the range and
// the default are written here once.
struct OptionReader {
  std::string range{};         // the values it takes, as "1 to 16", or empty
  std::string shownDefault{};  // the default as the texts give it, or empty
  // Takes the value (empty for a flag) into the options. When it is bad, false and what is
  // wrong with it after the option's name, as "wants a number from 1 to 16".
  std::function<bool(const std::string& value, Options& options, std::string& wrong)> apply{};
};

// One option of the command line: what --help, the man page and the README say of it, and how
// its value is read. Adding an option is adding a row to OptionTable(); the texts are made
// from the rows.
struct OptionRow {
  std::string name{};   // "--volume"
  std::string alias{};  // another spelling, as "-h", or empty
  std::string value{};  // the value's name, as "N"; empty for a flag
  std::string help{};   // a few words, starting in lower case: --help's line
  // What the man page and the README say besides `help`, in sentences; `code` in backquotes.
  std::string details{};
  bool repeatable = false;
  OptionReader read{};
};

// The options in the order the texts give them.
const std::vector<OptionRow>& OptionTable();

// "--volume N", "--help, -h": how the texts name an option.
std::string OptionSynopsis(const OptionRow& row);

// The parenthesis the texts add after an option's help, "(0 to 100, default 40)", or empty.
std::string OptionLimits(const OptionRow& row);

// Parses the command line (argv[0] excluded). On a bad option gives false and a one-line
// message in `error`.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

std::string UsageText();

}  // namespace host
