#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "host/video/video_writer.h"

namespace host::video {

// A VideoWriter on a thread of its own, for a front end in real time: every frame and every
// sample is queued at once, however far the encoder has fallen behind, and written in order, so
// that nothing is dropped and the caller never waits for the encoder.
class VideoThread : public VideoWriter {
 public:
  explicit VideoThread(std::unique_ptr<VideoWriter> writer);
  ~VideoThread() override;
  VideoThread(const VideoThread&) = delete;
  VideoThread& operator=(const VideoThread&) = delete;

  void AddFrame(const Frame& frame) override;
  void AddSound(const std::int16_t* samples, std::size_t count) override;
  void FinishSoon() override;
  bool Done() const override;
  // Waits until the thread has written everything and closed the file.
  bool Finish() override;

 private:
  using Item = std::variant<Frame, std::vector<std::int16_t>>;
  void Run();

  std::unique_ptr<VideoWriter> writer_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> queue_;
  bool ending_ = false;
  bool done_ = false;
  bool ok_ = false;
  std::thread thread_;
};

}  // namespace host::video
