#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/types.h"

namespace host::video {

// What --video writes, chosen by the file's extension.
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
// the halved colour planes of the lossy codecs. False and a one-line message otherwise.
bool ParseVideoSize(const std::string& text, VideoSize& size, std::string& error);

// The picture size a format writes when no size is asked for. The lossless one keeps the VGA's
// 320 x 200 and says 4:3 through its pixel shape.
VideoSize DefaultVideoSize(VideoFormat format);
bool TakesVideoSize(VideoFormat format);

// One video frame per VGA frame: 25,175,000 dots a second, 800 x 449 dots a frame.
inline constexpr std::int64_t kFramesPerSecondNum = 125875;  // 25175000 / 200
inline constexpr std::int64_t kFramesPerSecondDen = 1796;    // 359200 / 200

// Virtual time at which VGA frame n begins (rounded up to the microsecond).
platform::Micros FrameStart(std::uint64_t n);
// The number of VGA frames that have begun before virtual time t, on the clock's whole
// microseconds.
std::uint64_t FramesBegunBefore(platform::Micros t);

inline constexpr int kSoundRate = 48000;
// The number of sound samples whose moments lie before t: sample k stands for k / 48000 s.
std::uint64_t SamplesBefore(platform::Micros t);

}  // namespace host::video
