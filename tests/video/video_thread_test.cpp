#include "host/video/video_thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A writer that takes nothing until it is let go, as an encoder far behind; then each frame
// takes `perFrame`, the first `starting` of them `perStartingFrame`, as encoders that fill
// their buffers at first.
class HeldWriter : public host::video::VideoWriter {
 public:
  explicit HeldWriter(std::chrono::milliseconds perFrame = 0ms, std::size_t starting = 0,
                      std::chrono::milliseconds perStartingFrame = 0ms)
      : perFrame_(perFrame), starting_(starting), perStartingFrame_(perStartingFrame) {}
  void AddFrame(const host::Frame& frame) override {
    Wait();
    std::this_thread::sleep_for(order.size() < starting_ ? perStartingFrame_ : perFrame_);
    order.push_back(frame.serial);
  }
  void AddSound(const std::int16_t* s, std::size_t n) override {
    Wait();
    samples += n;
    order.push_back(1000000 + static_cast<std::uint64_t>(s[0]));
  }
  bool Finish() override { return finished = true; }
  void Release() {
    const std::lock_guard<std::mutex> lock(mutex);
    released = true;
    go.notify_all();
  }

  std::vector<std::uint64_t> order;
  std::size_t samples = 0;
  bool finished = false;

 private:
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    go.wait(lock, [&] { return released; });
  }
  const std::chrono::milliseconds perFrame_;
  const std::size_t starting_;
  const std::chrono::milliseconds perStartingFrame_;
  std::mutex mutex;
  std::condition_variable go;
  bool released = false;
};

// What the thread said when the caller first had to wait.
struct BehindLog {
  std::atomic<int> calls{0};
  std::atomic<double> framesPerSecond{-1.0};
  std::thread::id on;
};

constexpr std::size_t kFrames = 300;
// Room for a dozen frames or so, far fewer than are fed.
constexpr std::size_t kBound = 12 * sizeof(host::Frame);

TEST(VideoThread, AFullQueueMakesTheCallerWaitSaysSoOnceAndLosesNothing) {
  auto held = std::make_unique<HeldWriter>();
  HeldWriter& writer = *held;
  BehindLog behind;
  host::video::VideoThread thread(std::move(held),
                                  {.queueBytes = kBound, .onBehind = [&](double fps) {
                                     behind.on = std::this_thread::get_id();
                                     behind.framesPerSecond = fps;
                                     ++behind.calls;
                                   }});
  std::atomic<std::size_t> fed{0};
  std::vector<std::uint64_t> expected;
  std::thread::id caller;
  std::thread game([&] {
    caller = std::this_thread::get_id();
    host::Frame frame;
    for (std::int16_t i = 0; i < static_cast<std::int16_t>(kFrames); ++i) {
      ++frame.serial;
      thread.AddFrame(frame);
      expected.push_back(frame.serial);
      const std::int16_t sound[2] = {i, i};
      thread.AddSound(sound, 2);
      expected.push_back(1000000 + static_cast<std::uint64_t>(i));
      ++fed;
    }
  });
  ASSERT_TRUE([&] {
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(1ms)) {
      if (behind.calls > 0) return true;
    }
    return false;
  }()) << "the caller was never told to wait";
  // The caller waits for the writer: it is stuck where the queue filled.
  std::this_thread::sleep_for(50ms);
  EXPECT_LT(fed.load(), 20u);
  EXPECT_EQ(behind.framesPerSecond.load(), 0.0) << "no frame has been written yet";
  writer.Release();
  game.join();
  EXPECT_EQ(behind.on, caller) << "said on the caller's own thread";
  EXPECT_EQ(behind.calls.load(), 1);
  EXPECT_LE(thread.PeakQueuedBytes(), kBound);
  thread.FinishSoon();
  EXPECT_TRUE(thread.Finish());
  EXPECT_TRUE(thread.Done());
  EXPECT_TRUE(writer.finished);
  EXPECT_EQ(writer.order, expected);
  EXPECT_EQ(writer.samples, 2 * kFrames);
}

TEST(VideoThread, ThePaceSaidIsThatOfTheWritesWhileTheCallerWaits) {
  // 5 ms a frame, at most 200 frames a second, once the first 40 have taken 25 ms each; fed
  // at more than twice that, as a game in real time feeds encoders that cannot keep up. The
  // queue is full before the first of them is written: told then, or over the next half
  // second, the pace would be that of encoders starting, 40 frames a second or none.
  auto held = std::make_unique<HeldWriter>(5ms, 40, 25ms);
  held->Release();
  std::atomic<double> pace{-1.0};
  host::video::VideoThread thread(
      std::move(held), {.queueBytes = kBound, .onBehind = [&](double fps) { pace = fps; }});
  host::Frame frame;
  for (std::size_t i = 0; i < 200; ++i) {
    ++frame.serial;
    thread.AddFrame(frame);
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(thread.Finish());
  EXPECT_GT(pace.load(), 70.0);
  EXPECT_LE(pace.load(), 200.0);
}

TEST(VideoThread, AnItemLargerThanTheBoundStillGoesThrough) {
  auto held = std::make_unique<HeldWriter>();
  HeldWriter& writer = *held;
  writer.Release();
  host::video::VideoThread thread(std::move(held), {.queueBytes = 16});
  const std::vector<std::int16_t> sound(1000, 7);
  thread.AddSound(sound.data(), sound.size());
  thread.AddSound(sound.data(), sound.size());
  EXPECT_TRUE(thread.Finish());
  EXPECT_EQ(writer.samples, 2000u);
}

TEST(VideoThread, OpensTheWriterOnItsOwnThreadBelowTheCallersPriority) {
  errno = 0;
  const int mine = getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  if (mine > 19 - 5) GTEST_SKIP() << "already at nice " << mine;
  std::thread::id openedOn;
  int openedAt = 0;
  std::string error;
  auto thread = host::video::VideoThread::Open(
      [&](std::string&) {
        openedOn = std::this_thread::get_id();
        openedAt = getpriority(PRIO_PROCESS, 0);
        return std::make_unique<HeldWriter>();
      },
      {.niceness = 5}, error);
  ASSERT_NE(thread, nullptr) << error;
  EXPECT_NE(openedOn, std::this_thread::get_id());
  // What the encoders start from there inherits it; the caller keeps its own.
  EXPECT_EQ(openedAt, mine + 5);
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), mine);
}

TEST(VideoThread, AWriterThatCannotBeMadeGivesItsReason) {
  std::string error;
  auto thread = host::video::VideoThread::Open(
      [](std::string& why) -> std::unique_ptr<host::video::VideoWriter> {
        why = "cannot start the encoder";
        return nullptr;
      },
      {}, error);
  EXPECT_EQ(thread, nullptr);
  EXPECT_EQ(error, "cannot start the encoder");
}

}  // namespace
