/*
 * Copies a caller's frames and sound into a byte-limited queue and writes them in order on a
 * second thread. Push adds an item, waiting while there is no room; Run takes one item at a time,
 * writes it with the mutex released, then gives back its bytes and signals room_. The same mutex
 * guards the queue, its counts and the ending flags, while wake_ tells Run of work or of the end.
 * Finishing drains the queue before closing the writer; abandoning leaves the rest of the queue
 * unwritten.
 */
#include "host/video/video_thread.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

namespace host::video {

VideoThread::VideoThread(std::unique_ptr<VideoWriter> writer, Settings settings)
    : writer_(std::move(writer)),
      settings_(std::move(settings)),
      frameTimes_(kPaceFrames),
      thread_([this] { Run(nullptr, nullptr); }) {}

// The thread borrows `open` and `error` by reference, so the constructor must not return before
// opened_ is set.
VideoThread::VideoThread(const Opener& open, Settings settings, std::string& error)
    : settings_(std::move(settings)),
      frameTimes_(kPaceFrames),
      thread_([this, &open, &error] { Run(&open, &error); }) {
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [&] { return opened_; });
}

std::unique_ptr<VideoThread> VideoThread::Open(const Opener& open, Settings settings,
                                               std::string& error) {
  std::unique_ptr<VideoThread> thread(new VideoThread(open, std::move(settings), error));
  // On failure Run has already returned, and destroying `thread` joins it.
  if (thread->writer_ == nullptr) return nullptr;
  return thread;
}

VideoThread::~VideoThread() { Finish(); }

// Must give the same figure when an item is queued and after it is written, or queued_ drifts.
// Capacity counts what the samples really occupy: room for 800 takes 1600 bytes beyond the Item.
std::size_t VideoThread::Bytes(const Item& item) {
  if (const auto* samples = std::get_if<std::vector<std::int16_t>>(&item)) {
    return sizeof(Item) + samples->capacity() * sizeof(std::int16_t);
  }
  return sizeof(Item) + sizeof(Frame);
}

void VideoThread::AddFrame(const Frame& frame) { Push(Item(std::make_unique<Frame>(frame))); }

void VideoThread::AddSound(const std::int16_t* samples, std::size_t count) {
  Push(Item(std::vector<std::int16_t>(samples, samples + count)));
}

void VideoThread::Push(Item item) {
  const std::size_t bytes = Bytes(item);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ending_) return;
    // An item larger than queueBytes is let in once nothing else is held; otherwise it would wait
    // forever.
    const auto fits = [&] { return queued_ == 0 || queued_ + bytes <= settings_.queueBytes; };
    while (!fits()) {
      const Clock::time_point now = Clock::now();
      if (!waited_) {
        waited_ = true;
        firstWait_ = now;
        framesAtFirstWait_ = frameCount_;
      }
      if (toldBehind_) {
        room_.wait(lock, fits);
        break;
      }
      // The pace is told from frames written while the caller waited, when the encoders had
      // all they could take, and after their start, which is slower; failing those, after a
      // while, from what there is.
      const std::size_t from = std::max(framesAtFirstWait_, kStartFrames);
      // With 20 frames written at the first wait, counting starts at 64, so 99 written frames give
      // 35 steady ones.
      const std::size_t steady = frameCount_ > from ? frameCount_ - from : 0;
      if (steady >= kPaceFrames || now - firstWait_ >= kPaceTime) {
        toldBehind_ = true;
        // If the first wait came at frame 10 and 40 are written when time runs out, steady is 0
        // and the pace is taken from those 30.
        const std::size_t frames = steady > 0 ? steady : frameCount_ - framesAtFirstWait_;
        const double pace = PaceLocked(std::min(frames, kPaceFrames));
        // The callback runs unlocked so that writing can go on meanwhile. toldBehind_ is already
        // set, which keeps it to one call, and the loop then tests for room afresh.
        lock.unlock();
        if (settings_.onBehind) settings_.onBehind(pace);
        lock.lock();
        continue;
      }
      room_.wait_for(lock, kPaceTime / 20, fits);
    }
    queue_.push_back(std::move(item));
    queued_ += bytes;
    peak_ = std::max(peak_, queued_);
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

// Joining makes ok_ readable without the lock; a repeated call skips the join and gives the same
// result.
bool VideoThread::Finish() {
  FinishSoon();
  if (thread_.joinable()) thread_.join();
  return ok_;
}

// A write already under way completes first. The writer is destroyed only after the join, when Run
// can no longer use it.
void VideoThread::Abandon() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    abandoned_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  writer_.reset();
}

std::size_t VideoThread::PeakQueuedBytes() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return peak_;
}

// Call with mutex_ held and `frames` no greater than kPaceFrames or frameCount_. It walks back
// from the newest entry: 35 frames that took 0.7 s in all give 50 a second.
double VideoThread::PaceLocked(std::size_t frames) const {
  Clock::duration total{};
  for (std::size_t i = 0; i < frames; ++i)
    total += frameTimes_[(frameCount_ - 1 - i) % kPaceFrames];
  const double seconds = std::chrono::duration<double>(total).count();
  return seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
}

void VideoThread::Run(const Opener* open, std::string* error) {
  if (open != nullptr) {
    // Linux keeps a nice value for each thread, and a new thread starts with its maker's.
    if (settings_.niceness > 0) {
      // getpriority can return -1 as a real nice value, so only errno tells a failure.
      errno = 0;
      const int now = ::getpriority(PRIO_PROCESS, 0);
      if (errno == 0) ::setpriority(PRIO_PROCESS, 0, now + settings_.niceness);
    }
    std::unique_ptr<VideoWriter> writer = (*open)(*error);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      writer_ = std::move(writer);
      opened_ = true;
      // Nothing can be written without a writer: the thread is done.
      if (writer_ == nullptr) done_ = true;
    }
    // The waiting constructor may return from here on, so `open` and `error` must not be touched
    // again.
    room_.notify_all();
    if (writer_ == nullptr) return;
  }
  Clock::duration sinceFrame{};
  for (;;) {
    Item item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return ending_ || !queue_.empty(); });
      if (abandoned_) {
        done_ = true;
        return;
      }
      // An empty queue after the wait means that the end was asked for and everything queued is
      // written.
      if (queue_.empty()) break;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    const Clock::time_point start = Clock::now();
    const auto* frame = std::get_if<std::unique_ptr<Frame>>(&item);
    if (frame != nullptr) {
      writer_->AddFrame(**frame);
    } else {
      const auto& samples = std::get<std::vector<std::int16_t>>(item);
      writer_->AddSound(samples.data(), samples.size());
    }
    sinceFrame += Clock::now() - start;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (frame != nullptr) {
        // Sound taking 2 ms and then a frame taking 18 ms are stored as 20 ms. The 36th frame
        // overwrites the first slot.
        frameTimes_[frameCount_++ % kPaceFrames] = sinceFrame;
        sinceFrame = {};
      }
      // Counted until written: the item is held until then.
      queued_ -= Bytes(item);
    }
    room_.notify_one();
  }
  // Finishing may take a while, so it runs unlocked and Done can still answer.
  const bool ok = writer_->Finish();
  const std::lock_guard<std::mutex> lock(mutex_);
  ok_ = ok;
  done_ = true;
}

}  // namespace host::video
