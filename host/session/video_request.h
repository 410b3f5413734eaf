#pragma once

#include <optional>
#include <string>

namespace host {

// What --video and --video-size may ask, known to the command line without the recorder: the
// format by the file's extension and the picture's size.
enum class VideoFormat {
  kMp4,   // H.264 (yuv420p) and AAC
  kWebm,  // VP9 and Opus
  kMkv,   // lossless: FFV1 of the 320 x 200 frames in RGB, FLAC
  kGif,   // the VGA's own colours, no sound
};

// The format for a file name by its extension (case ignored); none for any other.
std::optional<VideoFormat> VideoFormatFor(const std::string& path);

struct VideoSize {
  int width = 0;
  int height = 0;
  bool operator==(const VideoSize&) const = default;
};

// "WxH" for --video-size: 4:3, as a VGA monitor shows the 320 x 200 mode, with even sides for
// the halved colour planes of the lossy codecs. Otherwise false and what is wrong with it, as
// "must be 4:3, as the monitor shows the picture".
bool ParseVideoSize(const std::string& text, VideoSize& size, std::string& wrong);

// What --video-size takes, in words, as its messages and the usage say it.
std::string VideoSizeRange();

// The picture size a format writes when no size is asked for. The lossless one keeps the VGA's
// 320 x 200 and says 4:3 through its pixel shape, and takes no size.
VideoSize DefaultVideoSize(VideoFormat format);
bool TakesVideoSize(VideoFormat format);
std::string ToString(VideoSize size);

}  // namespace host
