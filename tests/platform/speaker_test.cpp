#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/speaker_synth.h"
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
  m.Out(0x61, 3);
  EXPECT_GT(m.SpeakerHz(), 0.0);
}

TEST_F(SpeakerTest, EighteenHertzOrLessDoesNothing) {
  platform::StartTone(18);
  platform::StartTone(0);
  EXPECT_EQ(m.Now(), 0u);
  EXPECT_TRUE(log.changes.empty());
}

TEST_F(SpeakerTest, AChangeOfPitchWhileSoundingIsReported) {
  platform::StartTone(100);
  platform::StartTone(1000);
  platform::StopTone();
  ASSERT_EQ(log.changes.size(), 3u);
  EXPECT_NEAR(log.changes[0].second, 100.0, 0.01);
  EXPECT_NEAR(log.changes[1].second, 1000.15, 0.01);
  EXPECT_EQ(log.changes[2].second, 0.0);
}

int ZeroCrossings(const std::vector<float>& s) {
  int n = 0;
  for (std::size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0);
  return n;
}

TEST(SpeakerSynth, AToneOf1000HzCrossesZeroAbout2000TimesASecond) {
  platform::SpeakerSynth synth(48000, 0.5f);
  synth.Push(0, 1193182.0 / 1193);
  synth.Push(1000000, 0.0);
  std::vector<float> s(48000 * 2);
  synth.Render(s.data(), s.size());
  const std::vector<float> first(s.begin(), s.begin() + 48000);
  EXPECT_NEAR(ZeroCrossings(first), 2000, 3);
  // Silent after the stop: the level decays and stays within a whisper.
  float peak = 0;
  for (std::size_t i = 48000 + 4800; i < s.size(); ++i) peak = std::max(peak, std::fabs(s[i]));
  EXPECT_LT(peak, 0.01f);
}

// Share of the spectrum's energy that lies away from the harmonics of f: aliases.
double AliasShare(const std::vector<float>& s, double f) {
  const std::size_t n = s.size();
  double total = 0, off = 0;
  for (double hz = 10; hz < 24000; hz += 10) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double at = static_cast<double>(i);
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * at / static_cast<double>(n - 1));
      re += w * s[i] * std::cos(2 * M_PI * hz * at / 48000);
      im += w * s[i] * std::sin(2 * M_PI * hz * at / 48000);
    }
    const double p = re * re + im * im;
    total += p;
    if (std::fabs(hz - std::round(hz / f) * f) > 40) off += p;
  }
  return off / total;
}

TEST(SpeakerSynth, TheWaveIsBandLimited) {
  // A pitch that does not divide the sample rate, so that a naive square's aliases fall between
  // its harmonics (a naive square gives about 0.02 here).
  const double f = 1234.5;
  platform::SpeakerSynth synth(48000, 0.5f);
  synth.Push(0, f);
  std::vector<float> s(4800);
  synth.Render(s.data(), s.size());
  EXPECT_LT(AliasShare(s, f), 0.002);
}

}  // namespace
