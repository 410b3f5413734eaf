#include "host/core/speaker_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace {

using host::FloatSpeakerStream;
using host::PcmSpeakerStream;
using platform::Micros;

struct Change {
  Micros t;
  double hz;
};

// The synthesiser a sample at a time, the changes looked at before each one: the stretches that
// the stream renders, its rests and its 16-bit conversion must give these samples exactly.
class PlainSynth {
 public:
  PlainSynth(int rate, float amplitude) : rate_(rate), amplitude_(amplitude) {}

  void Push(Micros t, double hz) { changes_.push_back({static_cast<double>(t) * rate_ / 1e6, hz}); }

  float Next() {
    while (!changes_.empty() && changes_.front().first <= static_cast<double>(sample_)) {
      if (hz_ == 0.0 && changes_.front().second > 0.0) phase_ = 0.0;
      hz_ = changes_.front().second;
      changes_.pop_front();
    }
    ++sample_;
    if (hz_ <= 0.0 || hz_ >= rate_ / 2.0) {
      level_ *= 0.995f;
      return level_;
    }
    const double dt = hz_ / rate_;
    float v = phase_ < 0.5 ? 1.0f : -1.0f;
    v += Blep(phase_, dt);
    v -= Blep(std::fmod(phase_ + 0.5, 1.0), dt);
    phase_ += dt;
    if (phase_ >= 1.0) phase_ -= 1.0;
    level_ = v * amplitude_;
    return level_;
  }

  std::int16_t NextPcm() {
    return static_cast<std::int16_t>(std::lround(std::clamp(Next(), -1.0f, 1.0f) * 32767.0f));
  }

 private:
  static float Blep(double t, double dt) {
    if (t < dt) {
      t /= dt;
      return static_cast<float>(t + t - t * t - 1.0);
    }
    if (t > 1.0 - dt) {
      t = (t - 1.0) / dt;
      return static_cast<float>(t * t + t + t + 1.0);
    }
    return 0.0f;
  }

  int rate_;
  float amplitude_;
  std::deque<std::pair<double, double>> changes_;
  std::uint64_t sample_ = 0;
  double hz_ = 0.0;
  double phase_ = 0.0;
  float level_ = 0.0f;
};

struct Script {
  const char* what;
  std::vector<Change> changes;
  Micros end;
};

const std::vector<Script>& Scripts() {
  static const std::vector<Script> scripts = {
      {"the game's beep, and the rest after it, long enough to reach the float's last level",
       {{2381671, 1000.15}, {2581673, 0}},
       5000000},
      {"the short click, on a whole sample and off between two",
       {{62500, 100.01}, {72521, 0}},
       600000},
      {"a new pitch while sounding keeps the phase",
       {{100, 440}, {30011, 1234.5}, {60000, 0}},
       90000},
      {"two changes inside one sample: only the last is heard",
       {{1001, 700}, {1005, 0}, {1010, 300}, {50000, 0}},
       80000},
      {"above half the rate the cone rests, and the phase waits",
       {{0, 500}, {20000, 30000}, {40000, 500}, {60000, 0}},
       100000},
      {"a tone again before the cone came to rest",
       {{0, 1000}, {10000, 0}, {12000, 1000}, {30000, 0}},
       60000},
      {"the lowest pitch the timer gives", {{0, 1193182.0 / 65535}, {300000, 0}}, 400000},
      // A tone again at a pitch it started at before is copied from the samples kept then.
      {"the beep again, longer than what is kept of it, and again",
       {{0, 1000.15}, {200000, 0}, {300000, 1000.15}, {800000, 0}, {900000, 1000.15}, {1500000, 0}},
       1600000},
      {"a new pitch while a kept tone sounds goes on from its phase",
       {{0, 440}, {10000, 0}, {20000, 440}, {25000, 1234.5}, {40000, 0}, {50000, 440}, {52000, 0}},
       60000},
      {"three pitches in turn: the one unused longest is given up",
       {{0, 300},
        {5000, 0},
        {10000, 400},
        {15000, 0},
        {20000, 500},
        {25000, 0},
        {30000, 300},
        {35000, 0},
        {40000, 500},
        {45000, 0},
        {50000, 400},
        {55000, 0}},
       60000},
  };
  return scripts;
}

// Renders a whole script in pieces of `piece` samples, as a consumer that calls often would.
template <typename Stream>
auto Render(const Script& s, Stream& stream, std::size_t piece) {
  for (const Change& c : s.changes) stream.Change(c.t, c.hz);
  std::vector<std::remove_cv_t<typename decltype(stream.UpTo(0))::element_type>> out;
  for (auto got = stream.UpTo(s.end, piece); !got.empty(); got = stream.UpTo(s.end, piece)) {
    EXPECT_LE(got.size(), piece);
    out.insert(out.end(), got.begin(), got.end());
  }
  return out;
}

TEST(SpeakerStream, GivesThePlainSynthesisersSamplesInAnyPieces) {
  for (const Script& s : Scripts()) {
    SCOPED_TRACE(s.what);
    PlainSynth plain(host::kSoundRate, 0.5f);
    PlainSynth plainPcm(host::kSoundRate, 0.5f);
    for (const Change& c : s.changes) {
      plain.Push(c.t, c.hz);
      plainPcm.Push(c.t, c.hz);
    }
    const std::uint64_t n = host::SamplesIn(s.end, host::kSoundRate);
    std::vector<float> floats(n);
    std::vector<std::int16_t> pcm(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      floats[i] = plain.Next();
      pcm[i] = plainPcm.NextPcm();
    }
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{685}, std::size_t{96000}, FloatSpeakerStream::kAll}) {
      SCOPED_TRACE(piece);
      FloatSpeakerStream f(0.5f);
      const std::vector<float> gotFloats = Render(s, f, piece);
      ASSERT_EQ(gotFloats.size(), n);
      // Bit for bit: the rest goes down through the floats' smallest values as a device hears it.
      EXPECT_EQ(std::memcmp(gotFloats.data(), floats.data(), n * sizeof(float)), 0);
      PcmSpeakerStream p(0.5f);
      EXPECT_TRUE(Render(s, p, piece) == pcm);
      // A writer of sparse files gets the rests as counts, at most a piece long, and the sound
      // between them.
      PcmSpeakerStream sparse(0.5f);
      for (const Change& c : s.changes) sparse.Change(c.t, c.hz);
      std::vector<std::int16_t> expanded;
      for (auto got = sparse.NextStretch(s.end, piece); !got.Empty();
           got = sparse.NextStretch(s.end, piece)) {
        EXPECT_LE(got.sound.size() + got.rest, piece);
        expanded.insert(expanded.end(), got.sound.begin(), got.sound.end());
        expanded.insert(expanded.end(), got.rest, 0);
      }
      EXPECT_TRUE(expanded == pcm);
    }
  }
}

TEST(SpeakerStream, ARestIsCountedOnceTheLevelRoundsToNothingIn16Bits) {
  // The beep of 200 ms, and the cone's fall after it to below half a step of 16 bits.
  PcmSpeakerStream s(0.5f);
  s.Change(0, 1000.15);
  s.Change(200000, 0);
  std::vector<std::int16_t> sound;
  std::uint64_t rest = 0;
  for (auto got = s.NextStretch(1000000); !got.Empty(); got = s.NextStretch(1000000)) {
    EXPECT_EQ(rest, 0u) << "nothing sounds after the rest began";
    sound.insert(sound.end(), got.sound.begin(), got.sound.end());
    rest += got.rest;
  }
  ASSERT_EQ(sound.size() + rest, 48000u);
  // Where the samples one at a time are 0 from then on: about 40 ms into the fall.
  PlainSynth plain(host::kSoundRate, 0.5f);
  plain.Push(0, 1000.15);
  plain.Push(200000, 0);
  std::size_t lastSound = 0;
  for (std::size_t i = 0; i < 48000; ++i) {
    if (plain.NextPcm() != 0) lastSound = i;
  }
  EXPECT_EQ(sound.size(), lastSound + 1);
  EXPECT_GT(sound.size(), 9600u + 1500u);
}

TEST(SpeakerStream, SamplesAreDueOnceTheirWholeStretchHasPassed) {
  struct Case {
    Micros t;
    std::uint64_t due;
  };
  // A sample lasts 20.83 us at 48 kHz.
  for (const Case c : {Case{0, 0}, Case{20, 0}, Case{21, 1}, Case{41, 1}, Case{42, 2},
                       Case{1000000, 48000}, Case{1000020, 48000}, Case{3600000000u, 172800000u},
                       Case{std::numeric_limits<Micros>::max(), 885443715538058477u}}) {
    EXPECT_EQ(host::SamplesIn(c.t, host::kSoundRate), c.due) << c.t;
  }
  EXPECT_EQ(host::SamplesIn(1000000, 44100), 44100u);
  EXPECT_EQ(host::SamplesIn(22, 44100), 0u);
  EXPECT_EQ(host::SamplesIn(23, 44100), 1u);
}

TEST(SpeakerStream, CountsFromItsOrigin) {
  PcmSpeakerStream s(0.5f, host::kSoundRate, 1000000);
  EXPECT_EQ(s.SamplesUpTo(0), 0u);
  EXPECT_EQ(s.SamplesUpTo(1000000), 0u);
  EXPECT_EQ(s.SamplesUpTo(1000021), 1u);
  EXPECT_EQ(s.FirstOpenMoment(), 1000000u);
  // A tone already sounding when the recording starts is there from its first sample.
  s.Change(400000, 1000);
  const auto got = s.UpTo(2000000);
  ASSERT_EQ(got.size(), 48000u);
  EXPECT_GT(got[1], 5000);
  EXPECT_TRUE(s.UpTo(2000000).empty()) << "handed out once";
  EXPECT_TRUE(s.UpTo(1500000).empty()) << "an earlier moment gives nothing";
}

TEST(SpeakerStream, AChangeAtTheFirstOpenMomentFallsOnSamplesStillToCome) {
  for (const std::size_t rendered : {1u, 2u, 3u, 47u, 48u, 48001u}) {
    PcmSpeakerStream split(0.5f);
    ASSERT_EQ(split.UpTo(1000000000, rendered).size(), rendered);
    const Micros open = split.FirstOpenMoment();
    // On the microsecond clock: the first moment at or after that of sample `rendered`.
    EXPECT_GE(static_cast<double>(open) * 48000 / 1e6, static_cast<double>(rendered)) << rendered;
    EXPECT_LT(static_cast<double>(open - 1) * 48000 / 1e6, static_cast<double>(rendered))
        << rendered;
    // So it sounds where it would have in a stream rendered in one go.
    split.Change(open, 1000);
    PcmSpeakerStream whole(0.5f);
    whole.Change(open, 1000);
    const auto all = whole.UpTo(open + 5000);
    const auto rest = split.UpTo(open + 5000);
    ASSERT_EQ(rest.size() + rendered, all.size());
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + rendered)) << rendered;
  }
}

TEST(ConvertToPcm, ClampsAndRoundsHalfAwayFromZeroAsLroundDoes) {
  // Every float on either side of every half step of the 16-bit scale.
  std::vector<float> in;
  for (int k = -32768; k <= 32767; ++k) {
    const float edge = (static_cast<float>(k) + 0.5f) / 32767.0f;
    float v = edge;
    for (int i = 0; i < 3; ++i) v = std::nextafter(v, -2.0f);
    for (int i = 0; i < 7; ++i, v = std::nextafter(v, 2.0f)) in.push_back(v);
  }
  for (const float v : {0.0f, -0.0f, 1.0f, -1.0f, 1.5f, -3.0f, 1e-30f, -1e-30f,
                        std::numeric_limits<float>::denorm_min(), 0.5f / 32767.0f}) {
    in.push_back(v);
  }
  std::vector<std::int16_t> out(in.size());
  host::ConvertToPcm(in.data(), in.size(), out.data());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto expected =
        static_cast<std::int16_t>(std::lround(std::clamp(in[i], -1.0f, 1.0f) * 32767.0f));
    ASSERT_EQ(out[i], expected) << in[i];
  }
}

int ZeroCrossings(const std::vector<float>& s) {
  int n = 0;
  for (std::size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0);
  return n;
}

TEST(SpeakerStream, AToneOf1000HzCrossesZeroAbout2000TimesASecond) {
  FloatSpeakerStream stream(0.5f);
  stream.Change(0, 1193182.0 / 1193);
  stream.Change(1000000, 0.0);
  const auto all = stream.UpTo(2000000);
  const std::vector<float> s(all.begin(), all.end());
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

TEST(SpeakerStream, TheWaveIsBandLimited) {
  // A pitch that does not divide the sample rate, so that a naive square's aliases fall between
  // its harmonics (a naive square gives about 0.02 here).
  const double f = 1234.5;
  FloatSpeakerStream stream(0.5f);
  stream.Change(0, f);
  const auto all = stream.UpTo(100000);
  EXPECT_LT(AliasShare({all.begin(), all.end()}, f), 0.002);
}

}  // namespace
