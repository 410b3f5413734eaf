/*
 * Checks the tones that StartTone and StopTone produce through the timer and port 61h. A listener
 * logs each reported change with its time, where 0 Hz means silence, and the tests compare that
 * log, the machine's current frequency and the clock.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/machine.h"
#include "platform/services.h"

namespace {

using platform::Machine;
using platform::Micros;

struct SpeakerLog : platform::MachineListener {
  std::vector<std::pair<Micros, double>> changes;
  void OnSpeaker(Micros t, double hz) override { changes.emplace_back(t, hz); }
};

class SpeakerTest : public ::testing::Test {
 protected:
  SpeakerTest() { m.AddListener(&log); }
  Machine m;
  platform::MachineScope scope{m};
  SpeakerLog log;
};

TEST_F(SpeakerTest, ToneFrequencyIsTheTimerInputOverTheDivisor) {
  struct Case {
    std::uint16_t hz;
    double sounds;
  };
  for (const Case c :
       {Case{1000, 1193182.0 / 1193}, Case{100, 1193182.0 / 11931}, Case{19, 1193182.0 / 62799}}) {
    platform::StartTone(c.hz);
    EXPECT_DOUBLE_EQ(m.SpeakerHz(), c.sounds) << c.hz;
    platform::StopTone();
    EXPECT_EQ(m.SpeakerHz(), 0.0);
  }
}

TEST_F(SpeakerTest, ToneGoesThroughTheTimerAndPort61) {
  platform::StartTone(1000);
  // Control word, two divisor bytes, read and write of port 61h.
  EXPECT_EQ(m.Now(), 5u);
  // The read also takes a microsecond, so StopTone starts at 6.
  EXPECT_EQ(m.In(0x61) & 3, 3);
  platform::StopTone();
  EXPECT_EQ(m.In(0x61) & 3, 0);
  ASSERT_EQ(log.changes.size(), 2u);
  EXPECT_EQ(log.changes[0].first, 4u);  // at the write that opened the gate
  EXPECT_NEAR(log.changes[0].second, 1000.15, 0.005);
  EXPECT_EQ(log.changes[1].second, 0.0);
}

TEST_F(SpeakerTest, OnlyBothGateBitsSound) {
  platform::StartTone(440);
  for (const std::uint8_t bits : std::initializer_list<std::uint8_t>{0, 1, 2}) {
    m.Out(0x61, bits);
    EXPECT_EQ(m.SpeakerHz(), 0.0) << int{bits};
  }
  // The divisor is still loaded, so opening the gate is enough to sound again.
  m.Out(0x61, 3);
  EXPECT_GT(m.SpeakerHz(), 0.0);
}

TEST_F(SpeakerTest, EighteenHertzOrLessDoesNothing) {
  // 1193182 / 18 is 66287, more than a 16-bit divisor can hold, while 19 Hz gives 62799, which
  // fits.
  platform::StartTone(18);
  platform::StartTone(0);
  EXPECT_EQ(m.Now(), 0u);
  EXPECT_TRUE(log.changes.empty());
}

TEST_F(SpeakerTest, AChangeOfPitchWhileSoundingIsReported) {
  platform::StartTone(100);
  // Two divisor bytes are written, but one change is reported, not a pitch in between.
  platform::StartTone(1000);
  platform::StopTone();
  ASSERT_EQ(log.changes.size(), 3u);
  EXPECT_NEAR(log.changes[0].second, 100.0, 0.01);
  EXPECT_NEAR(log.changes[1].second, 1000.15, 0.01);
  EXPECT_EQ(log.changes[2].second, 0.0);
}

}  // namespace
