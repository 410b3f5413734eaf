#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  std::optional<platform::Micros> stopAt;
  std::vector<ScreenshotRequest> screenshots;
  std::string wavFile;
  std::string traceFile;
  std::string videoFile;
  std::optional<VideoSize> videoSize;
  std::uint32_t heapBytes = platform::DosHeap::kDefaultBytes;
  // Window front end.
  int scale = 3;
  bool fullscreen = false;
  bool mute = false;
  int volume = 40;
};

// Parses the command line (argv[0] excluded). On a bad option gives false and a one-line
// message in `error`.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// Milliseconds with an optional fraction, as in "1500" or "12.5", to whole microseconds.
bool ParseMillis(const std::string& text, platform::Micros& micros);

std::string UsageText();

}  // namespace host
