#include "host/video/video_writer.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "ffmpeg_build.h"
#include "host/session/executable.h"
#include "host/session/report.h"
#include "host/video/ffmpeg_module.h"

#ifndef BOUNCE_FFMPEG_FROM_BIN
#define BOUNCE_FFMPEG_FROM_BIN "../lib/bounce"
#endif

namespace host::video {

namespace {

namespace fs = std::filesystem;

struct LoadedModule {
  const FfmpegModule* module = nullptr;
  std::string error;  // why it could not be used
};

// Only from the executable's own place, never from the current directory or the environment,
// where anyone could leave a library for the game to run: beside the executable in a build
// tree, else where the install puts it as seen from the installed executable.
LoadedModule Load() {
  const fs::path exe = ExecutablePath();
  if (exe.empty()) return {nullptr, "cannot find the encoders: the executable's path is unknown"};
  const fs::path bin = exe.parent_path();
  const std::vector<fs::path> places = {
      bin / kFfmpegModuleFile,
      (bin / BOUNCE_FFMPEG_FROM_BIN / kFfmpegModuleFile).lexically_normal()};
  // The first that exists. None does where the encoders' package is not installed: the Debian
  // package keeps them apart, for FFmpeg's libraries are large and only a recording needs them.
  const fs::path* path = nullptr;
  for (const fs::path& place : places) {
    std::error_code ignored;
    if (fs::exists(place, ignored)) {
      path = &place;
      break;
    }
  }
  if (path == nullptr) {
    return {nullptr, "the encoders for .mp4, .webm and .mkv are not installed (no " +
                         places.back().string() +
                         "): install the package bounce-video, or record a .gif"};
  }
  void* library = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return {nullptr, std::string("cannot load the encoders: ") + ::dlerror()};
  const auto entry = reinterpret_cast<FfmpegModuleEntry>(::dlsym(library, kFfmpegModuleEntry));
  const FfmpegModule* module = entry != nullptr ? entry() : nullptr;
  if (module == nullptr || module->build == nullptr) {
    return {nullptr, "cannot load the encoders: " + path->string() + " is not bounce's module"};
  }
  if (std::string(module->build) != BOUNCE_FFMPEG_BUILD) {
    return {nullptr, "cannot load the encoders: " + path->string() + " is of another build (" +
                         module->build + ", this is " + BOUNCE_FFMPEG_BUILD + ")"};
  }
  // Never unloaded: the encoders may still be finishing a file on their thread at the exit.
  return {module, ""};
}

}  // namespace

std::unique_ptr<VideoWriter> OpenFfmpegVideo(std::unique_ptr<OutputFile> file,
                                             const VideoSettings& settings, std::string& error) {
  // Once per process, at the first recording that needs it.
  static const LoadedModule loaded = Load();
  if (loaded.module == nullptr) {
    error = file->Option() + " " + Printable(file->Path()) + ": " + loaded.error;
    return nullptr;
  }
  return loaded.module->open(std::move(file), settings, error);
}

std::unique_ptr<VideoWriter> VideoWriter::Open(std::unique_ptr<OutputFile> file,
                                               const VideoSettings& settings, std::string& error) {
  VideoSettings s = settings;
  if (s.size.width == 0) s.size = DefaultVideoSize(s.format);
  if (s.format == VideoFormat::kGif) return OpenGifVideo(std::move(file), s);
  return OpenFfmpegVideo(std::move(file), s, error);
}

}  // namespace host::video
