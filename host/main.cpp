/*
 * Parses the command line, answers --help and --version itself, and otherwise runs one session,
 * with a window or without. The picture directory is looked for only when none was given. Both
 * kinds of run go through RunSession, which gets a null front end when headless and OpenVideo as
 * the way to open a recording. Bad input, a missing display and a window that fails all end in a
 * message and a status.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/session/executable.h"
#include "host/session/options.h"
#include "host/session/picture_dir.h"
#include "host/session/report.h"
#include "host/session/session.h"
#include "host/session/settings_file.h"
#include "host/session/stop_signals.h"
#include "host/session/user_dirs.h"
#include "host/video/video_recorder.h"
#include "host/window/window_error.h"
#include "host/window/window_front_end.h"

#ifndef BOUNCE_VERSION
// Stands only when the build defines no version.
#define BOUNCE_VERSION "0"
#endif

namespace {

std::unique_ptr<host::RunOutput> OpenVideo(const std::string& path,
                                           std::optional<host::VideoSize> size,
                                           const host::OutputNotice& notice, std::string& error) {
  // The notice has two uses: whether it is set at all decides realTime, and it is passed on as the
  // callback for slowing.
  return host::video::VideoRecorder::Open(
      "--video", path, size, {.realTime = static_cast<bool>(notice), .onSlowing = notice}, error);
}

}  // namespace

int main(int argc, char** argv) {
  host::IgnoreBrokenPipes();
  std::vector<std::string> args(argv + 1, argv + argc);
  host::Options options;
  std::string error;
  if (!host::ParseOptions(args, options, error)) {
    host::Complain(error);
    return host::kStatusBadInput;
  }
  if (options.help || options.version) {
    const std::string text =
        options.help ? host::UsageText() : std::string("bounce ") + BOUNCE_VERSION + "\n";
    // stdout is buffered, so a write to a full disk may fail only at the flush; without it the run
    // would end with 0 and the text lost.
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      host::Complain(std::string(options.help ? "--help" : "--version") +
                     ": standard output: " + std::strerror(errno));
      return host::kStatusOutputFailed;
    }
    return 0;
  }
  if (!options.dirGiven) {
    // With an error code, current_path gives an empty path on failure, as when the directory has
    // been removed, where the plain call would throw.
    std::error_code ignored;
    const host::PictureDir pictures =
        host::FindPictureDir(std::filesystem::current_path(ignored), host::ExecutablePath());
    options.dir = pictures.dir.string();
    if (!pictures.hint.empty()) std::fprintf(stderr, "bounce: %s\n", pictures.hint.c_str());
  }
  host::InstallStopSignals();
  // Taken before OpenDisplay, so that a headless run needs no display and reads no settings file.
  if (options.headless) return host::RunSession(options, nullptr, OpenVideo);
  const std::optional<host::window::DisplayPath> path = host::window::OpenDisplay(error);
  if (!path) {
    host::Complain(error);
    return host::kStatusBadInput;
  }
  // The player's settings, for a window only: a headless run is the same wherever it runs. The
  // command line counts over them, for this run.
  host::SettingsFile settings = host::SettingsFile::For(host::ProcessEnvironment());
  settings.Load();
  options = host::OptionsOverSettings(settings.Kept(), args, options);
  // The front end is given a pointer to settings, which is declared first and so is destroyed
  // after it.
  auto window = host::window::MakeWindowFrontEnd(options, *path, &settings);
  try {
    return host::RunSession(options, window.get(), OpenVideo);
  } catch (const host::window::WindowError& e) {
    // A window failure thrown during the session ends as a message and a status, not as an
    // uncaught exception.
    host::Complain(std::string(e.what()) + "; use --headless to run without a window");
    return host::kStatusBadInput;
  }
}
