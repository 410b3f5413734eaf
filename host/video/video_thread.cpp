#include "host/video/video_thread.h"

namespace host::video {

VideoThread::VideoThread(std::unique_ptr<VideoWriter> writer)
    : writer_(std::move(writer)), thread_([this] { Run(); }) {}

VideoThread::~VideoThread() { Finish(); }

void VideoThread::AddFrame(const Frame& frame) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (ending_) return;
    queue_.emplace_back(frame);
  }
  wake_.notify_one();
}

void VideoThread::AddSound(const std::int16_t* samples, std::size_t count) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (ending_) return;
    queue_.emplace_back(std::vector<std::int16_t>(samples, samples + count));
  }
  wake_.notify_one();
}

void VideoThread::FinishSoon() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
}

bool VideoThread::Done() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return done_;
}

bool VideoThread::Finish() {
  FinishSoon();
  if (thread_.joinable()) thread_.join();
  return ok_;
}

void VideoThread::Run() {
  for (;;) {
    Item item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return ending_ || !queue_.empty(); });
      if (queue_.empty()) break;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    if (const auto* frame = std::get_if<Frame>(&item)) {
      writer_->AddFrame(*frame);
    } else {
      const auto& samples = std::get<std::vector<std::int16_t>>(item);
      writer_->AddSound(samples.data(), samples.size());
    }
  }
  const bool ok = writer_->Finish();
  const std::lock_guard<std::mutex> lock(mutex_);
  ok_ = ok;
  done_ = true;
}

}  // namespace host::video
