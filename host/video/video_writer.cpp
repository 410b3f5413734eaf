#include "host/video/video_writer.h"

namespace host::video {

std::unique_ptr<VideoWriter> VideoWriter::Open(std::unique_ptr<OutputFile> file,
                                               const VideoSettings& settings, std::string& error) {
  VideoSettings s = settings;
  if (s.size.width == 0) s.size = DefaultVideoSize(s.format);
  if (s.format == VideoFormat::kGif) return OpenGifVideo(std::move(file), s);
  return OpenFfmpegVideo(std::move(file), s, error);
}

}  // namespace host::video
