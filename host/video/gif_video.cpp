#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/video/frame_colours.h"
#include "host/video/gif_writer.h"
#include "host/video/video_writer.h"

namespace host::video {

namespace {

// Browsers slow down pictures shown for less than 2 centiseconds.
constexpr int kShortestDelayCs = 2;
constexpr int kLongestDelayCs = 0xFFFF;

// The start of VGA frame n in whole centiseconds, rounded to the nearest, so that the delays
// add up to the run's length.
std::int64_t Centiseconds(std::int64_t n) {
  return (n * kFramesPerSecondDen * 200 + kFramesPerSecondNum) / (2 * kFramesPerSecondNum);
}

// A picture is written once its delay is known, that is when the next different picture comes
// at least 2 centiseconds later, or at the end. Pictures between are left out: the game draws
// at most every second VGA frame, so hardly any is lost.
class GifVideo : public VideoWriter {
 public:
  GifVideo(const VideoSettings& settings, std::FILE* file)
      : path_(settings.path), file_(file), gif_(settings.size) {
    gif_.Begin(bytes_);
  }
  ~GifVideo() override {
    if (file_ != nullptr) std::fclose(file_);
  }

  void AddFrame(const Frame& frame) override {
    const std::int64_t at = Centiseconds(frames_++);
    if (!havePending_) {
      Hold(frame, at);
      return;
    }
    if (LooksTheSame(frame, pending_) || at - pendingAt_ < kShortestDelayCs) return;
    WritePending(at);
    Hold(frame, at);
  }

  void AddSound(const std::int16_t*, std::size_t) override {}

  bool Finish(std::string& error) override {
    if (file_ != nullptr) {
      if (havePending_) WritePending(std::max(Centiseconds(frames_), pendingAt_ + 2));
      gif_.End(bytes_);
      Flush();
      if (std::fclose(file_) != 0 && error_.empty()) Fail();
      file_ = nullptr;
    }
    error = error_;
    return error_.empty();
  }

 private:
  void Hold(const Frame& frame, std::int64_t at) {
    pending_ = frame;
    pendingAt_ = at;
    havePending_ = true;
  }
  void WritePending(std::int64_t until) {
    std::uint8_t rgb[256][3];
    ColourTable(pending_, rgb);
    std::int64_t delay = until - pendingAt_;
    // Past GIF's longest delay the same picture goes on in another one.
    for (; delay > kLongestDelayCs; delay -= kLongestDelayCs) {
      gif_.Add(pending_.pixels.data(), rgb, kLongestDelayCs, bytes_);
    }
    gif_.Add(pending_.pixels.data(), rgb, static_cast<int>(delay), bytes_);
    Flush();
  }
  void Flush() {
    if (error_.empty() && !bytes_.empty() &&
        std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) {
      Fail();
    }
    bytes_.clear();
  }
  void Fail() { error_ = "--video " + path_ + ": " + std::strerror(errno); }

  std::string path_;
  std::FILE* file_;
  GifWriter gif_;
  std::string bytes_;
  std::int64_t frames_ = 0;
  Frame pending_;
  std::int64_t pendingAt_ = 0;
  bool havePending_ = false;
  std::string error_;
};

}  // namespace

std::unique_ptr<VideoWriter> OpenGifVideo(const VideoSettings& settings, std::string& error) {
  std::FILE* file = std::fopen(settings.path.c_str(), "wb");
  if (file == nullptr) {
    error = "--video " + settings.path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<GifVideo>(settings, file);
}

}  // namespace host::video
