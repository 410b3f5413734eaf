#pragma once

#include <memory>
#include <string>

#include "host/session/output_file.h"
#include "host/video/video_writer.h"

// FFmpeg's encoders live in a module of their own that only a recording of .mp4, .webm or .mkv
// loads, so that every other run maps none of FFmpeg's libraries (Debian's bring some 150 and
// about 20 MB of resident pages). The executable and the module meet here alone.
namespace host::video {

inline constexpr char kFfmpegModuleFile[] = "bounce-ffmpeg.so";
inline constexpr char kFfmpegModuleEntry[] = "bounce_ffmpeg_module";

// What the module's one entry gives. `build` is the first member in every build, and the only
// one read before it matches: the rest is laid out by the headers of the build that made it.
struct FfmpegModule {
  const char* build;
  std::unique_ptr<VideoWriter> (*open)(std::unique_ptr<OutputFile> file,
                                       const VideoSettings& settings, std::string& error);
};

using FfmpegModuleEntry = const FfmpegModule* (*)();

}  // namespace host::video
