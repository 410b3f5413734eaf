#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/core/frame.h"
#include "host/session/output_file.h"
#include "host/video/video_format.h"

namespace host::video {

struct VideoSettings {
  VideoFormat format = VideoFormat::kMp4;
  VideoSize size;  // the format's default when empty
};

// A video file being written: one frame per VGA frame and the speaker's sound beside it. A
// write that fails is said once, in one line, by the file; everything after it is dropped.
class VideoWriter {
 public:
  // Starts the encoders for `file`; null and a one-line reason when they cannot start.
  static std::unique_ptr<VideoWriter> Open(std::unique_ptr<OutputFile> file,
                                           const VideoSettings& settings, std::string& error);
  virtual ~VideoWriter() = default;

  // The next VGA frame.
  virtual void AddFrame(const Frame& frame) = 0;
  // The next mono samples at 48000 Hz, as the WAV holds them.
  virtual void AddSound(const std::int16_t* samples, std::size_t count) = 0;
  // Asks for the end without waiting for it: a writer on a thread of its own gets there by
  // itself and is then Done; any other is done when Finish is called.
  virtual void FinishSoon() {}
  virtual bool Done() const { return true; }
  // Writes what the encoders still hold and the file's index, and closes the file. False when
  // anything could not be written.
  virtual bool Finish() = 0;
  // Gives up a file that holds nothing of a run, which was refused before it began: it is not
  // completed, so that the file it made goes with it (OutputFile). Any writer but one on a
  // thread of its own does so when it is destroyed unfinished.
  virtual void Abandon() {}
};

// The lossy encoders and the lossless one behind FFmpeg's libraries, in the module of
// ffmpeg_module.h, loaded at the first call (refused in one line when it cannot be); the GIF on
// its own.
std::unique_ptr<VideoWriter> OpenFfmpegVideo(std::unique_ptr<OutputFile> file,
                                             const VideoSettings& settings, std::string& error);
std::unique_ptr<VideoWriter> OpenGifVideo(std::unique_ptr<OutputFile> file,
                                          const VideoSettings& settings);

}  // namespace host::video
