#include "host/video/video_writer.h"

namespace host::video {

std::unique_ptr<VideoWriter> VideoWriter::Open(const VideoSettings& settings, std::string& error) {
  VideoSettings s = settings;
  if (s.size.width == 0) s.size = DefaultVideoSize(s.format);
  if (s.format == VideoFormat::kGif) return OpenGifVideo(s, error);
  return OpenFfmpegVideo(s, error);
}

}  // namespace host::video
