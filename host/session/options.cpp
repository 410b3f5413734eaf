#include "host/session/options.h"

#include <cctype>
#include <limits>
#include <string>

namespace host {

namespace {

bool ParseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > max) return false;
  value = v;
  return true;
}

}  // namespace

bool ParseMillis(const std::string& text, platform::Micros& micros) {
  const auto dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (dot != std::string::npos && fraction.empty()) return false;
  std::uint64_t ms = 0;
  if (!ParseUnsigned(whole, std::numeric_limits<std::uint64_t>::max() / 1000 - 1, ms)) {
    return false;
  }
  for (char c : fraction) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  // Finer than a microsecond rounds to the nearest.
  std::uint64_t us = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    us = us * 10 + (i < fraction.size() ? static_cast<std::uint64_t>(fraction[i] - '0') : 0);
  }
  if (fraction.size() > 3 && fraction[3] >= '5') ++us;
  micros = ms * 1000 + us;
  return true;
}

std::string UsageText() {
  return "usage: bounce [options]\n"
         "  --headless            run without a window or sound device, as fast as possible\n"
         "  --dir DIR             the game's current directory (default: the process's own when "
         "it\n"
         "                        holds a picture, else the installed pictures)\n"
         "  --keys FILE           scripted keyboard: lines of 'MS CODE' (CODE two hex digits)\n"
         "  --record-keys FILE    write every code that reached port 60h in the --keys format\n"
         "  --stop-at MS          switch off at virtual time MS ms (exit status " +
         std::to_string(kStopAtStatus) +
         ")\n"
         "  --screenshot MS:FILE  PNG of the display at the first retrace start at or after MS\n"
         "  --wav FILE            the speaker's sound, 16-bit mono 48000 Hz\n"
         "  --trace FILE          JSON Lines event log\n"
         "  --video FILE          the run as a video: .mp4 (H.264, AAC), .webm (VP9, Opus),\n"
         "                        .mkv (lossless FFV1 at 320 x 200, FLAC) or .gif\n"
         "  --video-size WxH      the 4:3 picture size of .mp4, .webm and .gif (default\n"
         "                        960x720, 640x480 for .gif)\n"
         "  --heap BYTES          size of the DOS heap (default " +
         std::to_string(platform::DosHeap::kDefaultBytes) +
         ")\n"
         "  --scale N             window size as N times 320 x 240 (default 3)\n"
         "  --fullscreen          start in desktop fullscreen\n"
         "  --mute                no sound\n"
         "  --volume N            sound volume 0 to 100 (default 40)\n"
         "  --help, --version\n"
         "exit status: the game's exit code (0 after Esc, 1 for a picture that cannot be\n"
         "loaded, a DOS run-time error's code), 124 after --stop-at, 128+N after signal N\n"
         "(129 SIGHUP, 130 SIGINT, 143 SIGTERM), 2 for bad options or input, 69 when the\n"
         "window's display went away, 74 when an output could not be written or completed\n";
}

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = "option " + arg + " needs an argument";
        return false;
      }
      out = args[++i];
      if (out.empty()) {
        error = "option " + arg + " needs a non-empty argument";
        return false;
      }
      return true;
    };
    std::string v;
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--fullscreen") {
      options.fullscreen = true;
    } else if (arg == "--mute") {
      options.mute = true;
    } else if (arg == "--dir") {
      if (!value(options.dir)) return false;
      options.dirGiven = true;
    } else if (arg == "--keys") {
      if (!value(options.keysFile)) return false;
    } else if (arg == "--record-keys") {
      if (!value(options.recordKeysFile)) return false;
    } else if (arg == "--wav") {
      if (!value(options.wavFile)) return false;
    } else if (arg == "--trace") {
      if (!value(options.traceFile)) return false;
    } else if (arg == "--video") {
      if (!value(options.videoFile)) return false;
      if (!VideoFormatFor(options.videoFile)) {
        error = "--video wants a file ending in .mp4, .webm, .mkv or .gif, got '" +
                options.videoFile + "'";
        return false;
      }
    } else if (arg == "--video-size") {
      if (!value(v)) return false;
      VideoSize size;
      if (!ParseVideoSize(v, size, error)) return false;
      options.videoSize = size;
    } else if (arg == "--stop-at") {
      if (!value(v)) return false;
      platform::Micros t = 0;
      if (!ParseMillis(v, t)) {
        error = "--stop-at wants milliseconds, got '" + v + "'";
        return false;
      }
      options.stopAt = t;
    } else if (arg == "--screenshot") {
      if (!value(v)) return false;
      const auto colon = v.find(':');
      platform::Micros t = 0;
      if (colon == std::string::npos || colon + 1 >= v.size() ||
          !ParseMillis(v.substr(0, colon), t)) {
        error = "--screenshot wants MS:FILE, got '" + v + "'";
        return false;
      }
      options.screenshots.push_back({t, v.substr(colon + 1)});
    } else if (arg == "--heap") {
      if (!value(v)) return false;
      std::uint64_t n = 0;
      if (!ParseUnsigned(v, 64u << 20, n)) {
        error = "--heap wants a number of bytes up to 67108864, got '" + v + "'";
        return false;
      }
      options.heapBytes = static_cast<std::uint32_t>(n);
    } else if (arg == "--scale") {
      if (!value(v)) return false;
      std::uint64_t n = 0;
      if (!ParseUnsigned(v, 16, n) || n < 1) {
        error = "--scale wants a number from 1 to 16, got '" + v + "'";
        return false;
      }
      options.scale = static_cast<int>(n);
    } else if (arg == "--volume") {
      if (!value(v)) return false;
      std::uint64_t n = 0;
      if (!ParseUnsigned(v, 100, n)) {
        error = "--volume wants a number from 0 to 100, got '" + v + "'";
        return false;
      }
      options.volume = static_cast<int>(n);
    } else {
      error = "unknown option '" + arg + "' (try --help)";
      return false;
    }
  }
  if (options.videoSize && !options.videoFile.empty() &&
      !TakesVideoSize(*VideoFormatFor(options.videoFile))) {
    error = "--video-size does not apply to .mkv, which keeps the VGA's 320 x 200 pixels";
    return false;
  }
  return true;
}

}  // namespace host
