#include "host/video/video_thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// A writer that takes nothing until it is let go, as an encoder far behind.
class HeldWriter : public host::video::VideoWriter {
 public:
  void AddFrame(const host::Frame& frame) override {
    Wait();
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
  std::mutex mutex;
  std::condition_variable go;
  bool released = false;
};

TEST(VideoThread, QueuesEverythingWithoutWaitingAndWritesItInOrder) {
  auto held = std::make_unique<HeldWriter>();
  HeldWriter& writer = *held;
  host::video::VideoThread thread(std::move(held));
  host::Frame frame;
  std::vector<std::uint64_t> expected;
  // All of it goes in while the writer takes nothing: the caller does not wait for it.
  for (std::int16_t i = 0; i < 300; ++i) {
    ++frame.serial;
    thread.AddFrame(frame);
    expected.push_back(frame.serial);
    const std::int16_t sound[2] = {i, i};
    thread.AddSound(sound, 2);
    expected.push_back(1000000 + static_cast<std::uint64_t>(i));
  }
  thread.FinishSoon();
  EXPECT_FALSE(thread.Done());
  writer.Release();
  EXPECT_TRUE(thread.Finish());
  EXPECT_TRUE(thread.Done());
  EXPECT_TRUE(writer.finished);
  EXPECT_EQ(writer.order, expected);
  EXPECT_EQ(writer.samples, 600u);
}

}  // namespace
