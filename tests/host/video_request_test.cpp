/*
 * Runs tables of inputs through two functions: one picks a video format from a path, the other
 * reads a frame size from text. Each check streams its input, so a failing row names itself, and
 * the loop goes on to the next row.
 */
#include "host/session/video_request.h"

#include <gtest/gtest.h>

namespace {

using host::VideoFormat;
using host::VideoSize;

TEST(VideoFormat, IsChosenByTheExtension) {
  struct Case {
    const char* path;
    std::optional<VideoFormat> format;
  };
  for (const Case& c : {
           Case{"clip.mp4", VideoFormat::kMp4},
           Case{"dir/CLIP.MP4", VideoFormat::kMp4},
           Case{"a.b.webm", VideoFormat::kWebm},
           Case{"/tmp/x.mkv", VideoFormat::kMkv},
           Case{"x.Gif", VideoFormat::kGif},
           Case{"clip.avi", std::nullopt},
           Case{"clip.mp4.txt", std::nullopt},
           Case{"mp4", std::nullopt},
           Case{"clip.", std::nullopt},
           Case{"dir.mp4/clip", std::nullopt},
       }) {
    EXPECT_EQ(host::VideoFormatFor(c.path), c.format) << c.path;
  }
}

TEST(VideoSize, TakesEvenFourToThreeSizesOnly) {
  struct Case {
    const char* text;
    std::optional<VideoSize> size;
    const char* error;
  };
  // 640x400 fails the ratio, as 640 * 3 = 1920 but 400 * 4 = 1600. 324x243 passes it, 972 on both
  // sides, and is refused for its odd height.
  for (const Case& c : {
           Case{"960x720", VideoSize{960, 720}, ""},
           Case{"320x240", VideoSize{320, 240}, ""},
           Case{"1000x750", VideoSize{1000, 750}, ""},
           Case{"4096x3072", VideoSize{4096, 3072}, ""},
           Case{"640x400", {}, "must be 4:3, as the monitor shows the picture"},
           Case{"1920x1080", {}, "must be 4:3"},
           Case{"324x243", {}, "wants an even 4:3 size from 320x240 to 4096x3072"},
           Case{"160x120", {}, "wants an even 4:3 size"},
           Case{"8192x6144", {}, "wants an even 4:3 size"},
           Case{"960", {}, "wants WIDTHxHEIGHT such as 960x720"},
           Case{"960x", {}, "wants WIDTHxHEIGHT"},
           Case{"-960x720", {}, "wants WIDTHxHEIGHT"},
           Case{"960X720", {}, "wants WIDTHxHEIGHT"},
       }) {
    VideoSize size;
    std::string error;
    const bool ok = host::ParseVideoSize(c.text, size, error);
    EXPECT_EQ(ok, c.size.has_value()) << c.text;
    if (c.size) {
      EXPECT_EQ(size, *c.size) << c.text;
    }
    // A search from position 0 matches only at the start, so a row may give just the beginning of
    // a message.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << ": " << error;
  }
}

}  // namespace
