#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "host/video/video_writer.h"

namespace host::video {

struct VideoThreadSettings {
  // About 3.6 s of play, small beside what the encoders hold themselves at a large size: enough
  // to ride out a costly moment (a fade, the encoders' first frames, which fill their buffers)
  // and to have seen their steady pace by the time it is full.
  static constexpr std::size_t kQueueBytes = 16u << 20;

  // Called once, on the caller's thread, when the encoders cannot keep pace: once the caller
  // has had to wait for them over half a second of frames past their start, or for 3 s of wall
  // time, whichever comes first. It is given their pace over those frames, in frames a second
  // of wall time (0 when they wrote none).
  using OnBehind = std::function<void(double framesPerSecond)>;

  std::size_t queueBytes = kQueueBytes;
  OnBehind onBehind = {};
  // Added to the thread's nice value before the writer is opened on it, so that the threads
  // the encoders start there take it too: in real time the game and the window come first.
  int niceness = 0;
};

// A VideoWriter on a thread of its own, so that the game and the encoders run side by side.
// Every frame and every sample is written, in order. The queue between them holds at most
// `queueBytes`: when it is full the caller waits for the encoders to take the oldest item, so
// a recording that cannot keep pace slows whatever feeds it rather than dropping a frame or
// growing without bound.
class VideoThread : public VideoWriter {
 public:
  using Settings = VideoThreadSettings;
  using OnBehind = VideoThreadSettings::OnBehind;

  // Makes the writer on the new thread, so that whatever threads its encoders start are made
  // from there; waits for it. Null and the opener's one-line reason when it cannot be made.
  using Opener = std::function<std::unique_ptr<VideoWriter>(std::string& error)>;
  static std::unique_ptr<VideoThread> Open(const Opener& open, Settings settings,
                                           std::string& error);

  // A writer made already, on the caller's thread.
  explicit VideoThread(std::unique_ptr<VideoWriter> writer, Settings settings = {});
  ~VideoThread() override;
  VideoThread(const VideoThread&) = delete;
  VideoThread& operator=(const VideoThread&) = delete;

  void AddFrame(const Frame& frame) override;
  void AddSound(const std::int16_t* samples, std::size_t count) override;
  void FinishSoon() override;
  bool Done() const override;
  // Waits until the thread has written everything and closed the file.
  bool Finish() override;
  // Waits until the thread has dropped what it holds, and leaves the writer unfinished.
  void Abandon() override;

  // The most the queue has held, in bytes.
  std::size_t PeakQueuedBytes() const;

 private:
  // A frame apart, so that an item of sound is no larger than its samples.
  using Item = std::variant<std::unique_ptr<Frame>, std::vector<std::int16_t>>;
  using Clock = std::chrono::steady_clock;
  // Frames whose writing times give the encoders' pace: half a second of play, long enough to
  // smooth over a key frame, short enough to see where the encoders are now; and the longest
  // the caller waits before it is told, however few frames there were.
  static constexpr std::size_t kPaceFrames = 35;
  static constexpr std::chrono::seconds kPaceTime{3};
  // The encoders' start: x264's first frames, one for each of its threads and its lookahead,
  // each fill a buffer of their own first, and take several times as long as the next.
  static constexpr std::size_t kStartFrames = 64;

  VideoThread(const Opener& open, Settings settings, std::string& error);
  static std::size_t Bytes(const Item& item);
  void Push(Item item);
  void Run(const Opener* open, std::string* error);
  // Over the last `frames` written.
  double PaceLocked(std::size_t frames) const;

  std::unique_ptr<VideoWriter> writer_;
  const Settings settings_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // for the thread: an item, or the end
  std::condition_variable room_;  // for the caller: room in the queue, or the writer made
  bool opened_ = false;
  std::deque<Item> queue_;
  std::size_t queued_ = 0;  // the queue's items and the one being written
  std::size_t peak_ = 0;
  bool waited_ = false;
  Clock::time_point firstWait_;
  std::size_t framesAtFirstWait_ = 0;
  bool toldBehind_ = false;
  // The time each of the last frames took to write, with the sound that came before it.
  std::vector<Clock::duration> frameTimes_;
  std::size_t frameCount_ = 0;
  bool ending_ = false;
  bool abandoned_ = false;
  bool done_ = false;
  bool ok_ = false;
  std::thread thread_;
};

}  // namespace host::video
