// The recorder against the machine's own clock: which frames and samples a recording holds.

#include "host/video/video_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/hardware/crt_timing.h"
#include "support/temp_dir.h"

namespace {

using host::Frame;
using platform::Machine;
using platform::Micros;

struct Recording {
  std::vector<Frame> frames;
  std::vector<std::int16_t> samples;
  bool finished = false;
};

class FakeWriter : public host::video::VideoWriter {
 public:
  explicit FakeWriter(Recording& r) : r_(r) {}
  void AddFrame(const Frame& frame) override { r_.frames.push_back(frame); }
  void AddSound(const std::int16_t* s, std::size_t n) override {
    r_.samples.insert(r_.samples.end(), s, s + n);
  }
  bool Finish() override { return r_.finished = true; }

 private:
  Recording& r_;
};

struct SpeakerLog : platform::MachineListener {
  std::vector<std::pair<Micros, double>> changes;
  void OnSpeaker(Micros t, double hz) override { changes.emplace_back(t, hz); }
};

// The speaker through timer channel 2 and port 61h.
void Tone(Machine& m, std::uint16_t divisor) {
  m.Out(0x43, 0xB6);
  m.Out(0x42, static_cast<std::uint8_t>(divisor & 0xFF));
  m.Out(0x42, static_cast<std::uint8_t>(divisor >> 8));
  m.Out(0x61, 3);
}

class VideoRecorderTest : public ::testing::Test {
 protected:
  VideoRecorderTest() { m.AddListener(&log); }
  void Record(Micros from = 0) {
    recorder = std::make_unique<host::video::VideoRecorder>(
        std::make_unique<FakeWriter>(rec),
        host::video::VideoRecorder::Start{.from = from, .hz = m.SpeakerHz()});
    m.AddListener(recorder.get());
  }
  // A little show: mode 13h, a pixel lit, a tone, the pixel changed, silence.
  void Play() {
    m.Delay(30);
    m.SetVideoMode(Machine::kMode13);
    const std::uint8_t white[3] = {63, 63, 63};
    m.SetColorBlock(7, 1, white);
    m.DisplayWindow()[0] = 7;
    m.Delay(40);
    Tone(m, 1193);
    m.Delay(55);
    m.DisplayWindow()[0] = 8;
    m.Delay(23);
    m.Out(0x61, 0);
    m.Delay(31);
  }
  Machine m;
  SpeakerLog log;
  Recording rec;
  std::unique_ptr<host::video::VideoRecorder> recorder;
};

TEST_F(VideoRecorderTest, HoldsEveryFrameAsLatchedAndTheWavsSound) {
  Record();
  Play();
  const Micros end = m.Now();
  ASSERT_TRUE(recorder->Finish(end));
  EXPECT_TRUE(rec.finished);

  // One frame for every VGA frame begun, the last with no retrace of its own yet.
  const std::uint64_t frames = host::video::FramesBegunBefore(end);
  ASSERT_EQ(rec.frames.size(), frames);
  ASSERT_GT(platform::crt::RetraceStartOfFrame(frames - 1), end);
  for (std::uint64_t n = 0; n + 1 < frames; ++n) {
    const Micros at = platform::crt::RetraceStartOfFrame(n);
    const Frame& f = rec.frames[n];
    EXPECT_EQ(f.Graphics(), at > 30000) << n;
    if (!f.Graphics()) continue;
    EXPECT_EQ(f.pixels[0], at < 125000 ? 7 : 8) << n;
    EXPECT_EQ(f.colors[7], (platform::VgaDac::Rgb{63, 63, 63})) << n;
  }
  EXPECT_EQ(rec.frames[frames - 1].serial, rec.frames[frames - 2].serial);

  // The sound is what the WAV holds for the same run, sample for sample.
  host::PcmSpeakerStream sound(host::kRecordingAmplitude);
  for (const auto& [t, hz] : log.changes) sound.Change(t, hz);
  const auto wav = sound.UpTo(end);
  ASSERT_EQ(wav.size(), end * 48000 / 1000000);
  EXPECT_TRUE(std::equal(rec.samples.begin(), rec.samples.end(), wav.begin(), wav.end()));
  ASSERT_EQ(log.changes.size(), 2u);
  EXPECT_NE(rec.samples[log.changes[0].first * 48 / 1000 + 5], 0);
}

TEST_F(VideoRecorderTest, ARecordingStartedLateBeginsWithTheNextFrame) {
  m.Delay(80);
  Tone(m, 1193);
  m.Delay(5);
  const Micros from = m.Now();
  Record(from);
  Play();
  ASSERT_TRUE(recorder->Finish(m.Now()));
  const std::uint64_t first = host::video::FramesBegunBefore(from);
  const Micros origin = host::video::FrameStart(first);
  EXPECT_GE(origin, from);
  EXPECT_EQ(rec.frames.size(), host::video::FramesBegunBefore(m.Now()) - first);
  EXPECT_EQ(rec.samples.size(), (m.Now() - origin) * 48000 / 1000000);
  // The tone that was already sounding is there from the first sample on.
  EXPECT_NE(rec.samples[5], 0);
}

// A recording opened for a run that was refused before it began (the window could not open)
// leaves no file it made, and one that was there as it was; a recording that holds a frame, as
// one cut short by a fault during the run, is completed.
TEST(VideoRecorderFile, ARecordingOfARunThatNeverBeganLeavesNoFile) {
  struct Case {
    const char* what;
    std::optional<std::string> before;
    bool frame;
    bool kept;
  };
  for (const Case& c : {Case{"made, nothing recorded", std::nullopt, false, false},
                        Case{"there, nothing recorded", "the player's own", false, true},
                        Case{"made, a frame recorded", std::nullopt, true, true}}) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir;
    const std::string path = dir.Path("run.gif");
    if (c.before) dir.Write("run.gif", *c.before);
    {
      std::string error;
      auto recorder = host::video::VideoRecorder::Open("--video", path, std::nullopt, {}, error);
      ASSERT_NE(recorder, nullptr) << error;
      if (c.frame) {
        Machine m;
        m.SetVideoMode(Machine::kMode13);
        m.AddListener(recorder.get());
        m.Delay(30);
      }
    }
    ASSERT_EQ(std::filesystem::exists(path), c.kept);
    if (c.before) {
      EXPECT_EQ(dir.Read("run.gif"), *c.before);
    } else if (c.kept) {
      EXPECT_EQ(dir.Read("run.gif").substr(0, 6), "GIF89a");
    }
  }
}

}  // namespace
