#include <algorithm>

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
  GifVideo(std::unique_ptr<OutputFile> file, const VideoSettings& settings)
      : file_(std::move(file)), gif_(settings.size) {
    gif_.Begin(bytes_);
  }

  void AddFrame(const Frame& frame) override {
    const std::int64_t at = Centiseconds(frames_++);
    if (!havePending_) {
      Hold(frame, at);
      return;
    }
    if (frame.LooksTheSame(pending_) || at - pendingAt_ < kShortestDelayCs) return;
    WritePending(at);
    Hold(frame, at);
  }

  void AddSound(const std::int16_t*, std::size_t) override {}

  bool Finish() override {
    if (!finished_) {
      finished_ = true;
      if (havePending_)
        WritePending(std::max(Centiseconds(frames_), pendingAt_ + kShortestDelayCs));
      gif_.End(bytes_);
      Flush();
    }
    return file_->Close();
  }

 private:
  void Hold(const Frame& frame, std::int64_t at) {
    pending_ = frame;
    pendingAt_ = at;
    havePending_ = true;
  }
  void WritePending(std::int64_t until) {
    const RgbColors rgb = pending_.ShownColors();
    std::int64_t delay = until - pendingAt_;
    // Past GIF's longest delay the same picture goes on in another one, which is never left
    // shorter than browsers honour.
    while (delay > kLongestDelayCs) {
      const std::int64_t part =
          delay - kLongestDelayCs >= kShortestDelayCs ? kLongestDelayCs : delay - kShortestDelayCs;
      gif_.Add(pending_.pixels.data(), rgb, static_cast<int>(part), bytes_);
      delay -= part;
    }
    gif_.Add(pending_.pixels.data(), rgb, static_cast<int>(delay), bytes_);
    Flush();
  }
  void Flush() {
    file_->Append(bytes_.data(), bytes_.size());
    bytes_.clear();
  }

  std::unique_ptr<OutputFile> file_;
  GifWriter gif_;
  std::string bytes_;
  std::int64_t frames_ = 0;
  Frame pending_;
  std::int64_t pendingAt_ = 0;
  bool havePending_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<VideoWriter> OpenGifVideo(std::unique_ptr<OutputFile> file,
                                          const VideoSettings& settings) {
  return std::make_unique<GifVideo>(std::move(file), settings);
}

}  // namespace host::video
