#include "host/session/wav_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <numeric>

#include "support/temp_dir.h"

namespace {

std::uint64_t Le(const std::string& s, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
  return v;
}

std::vector<std::int16_t> Ramp(std::size_t n, int from) {
  std::vector<std::int16_t> samples(n);
  std::iota(samples.begin(), samples.end(), static_cast<std::int16_t>(from));
  return samples;
}

std::string SampleBytes(const std::vector<std::int16_t>& samples) {
  std::string bytes;
  for (const std::int16_t s : samples) {
    bytes += static_cast<char>(s & 0xFF);
    bytes += static_cast<char>((s >> 8) & 0xFF);
  }
  return bytes;
}

class WavFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<host::OutputFile> Open(const std::string& path) {
    std::string error;
    auto file = host::OutputFile::Open("--wav", path, error, true);
    EXPECT_NE(file, nullptr) << error;
    return file;
  }
  test_support::TempDir dir;
};

TEST_F(WavFileTest, TheHeaderIsTrueAtEveryCommitAndAtTheEnd) {
  host::WavFile wav(Open(dir.Path("a.wav")), 48000);
  const auto first = Ramp(1000, -500), second = Ramp(3, 7);
  ASSERT_TRUE(wav.Append(first.data(), first.size()));
  ASSERT_TRUE(wav.Commit());
  // Read while the run goes on, as after a kill or a power cut.
  std::string file = dir.Read("a.wav");
  ASSERT_EQ(file.size(), 44u + 2000u);
  EXPECT_EQ(Le(file, 4, 4), 36u + 2000u);
  EXPECT_EQ(Le(file, 40, 4), 2000u);
  ASSERT_TRUE(wav.Append(second.data(), second.size()));
  ASSERT_TRUE(wav.Finish());

  file = dir.Read("a.wav");
  std::string header = "RIFF";
  header += std::string("\xfa\x07\0\0", 4);  // 36 + 2006
  header += "WAVEfmt ";
  header += std::string("\x10\0\0\0\x01\0\x01\0\x80\xbb\0\0\0\x77\x01\0\x02\0\x10\0", 20);
  header += "data";
  header += std::string("\xd6\x07\0\0", 4);  // 2006
  EXPECT_EQ(file.substr(0, 44), header);
  EXPECT_EQ(file.substr(44), SampleBytes(first) + SampleBytes(second));
}

TEST_F(WavFileTest, SilenceIsAHoleInAFileOnADiskThatReadsAsZeros) {
  // A megabyte of silence between two blocks: most of an hour's sound is the speaker at rest.
  constexpr std::uint64_t kSilence = 1 << 19;
  host::WavFile wav(Open(dir.Path("s.wav")), 48000);
  const auto before = Ramp(100, 1), after = Ramp(50, -20);
  ASSERT_TRUE(wav.Append(before.data(), before.size()));
  wav.AppendSilence(kSilence);
  ASSERT_TRUE(wav.Commit());
  // True while the run goes on, with the silence in it.
  EXPECT_EQ(Le(dir.Read("s.wav"), 40, 4), 200u + 2 * kSilence);
  ASSERT_TRUE(wav.Append(after.data(), after.size()));
  ASSERT_TRUE(wav.Finish());

  const std::string file = dir.Read("s.wav");
  ASSERT_EQ(file.size(), 44u + 200u + 2 * kSilence + 100u);
  EXPECT_EQ(Le(file, 40, 4), 200u + 2 * kSilence + 100u);
  EXPECT_EQ(file.substr(44, 200), SampleBytes(before));
  EXPECT_EQ(file.substr(244, 2 * kSilence), std::string(2 * kSilence, '\0'));
  EXPECT_EQ(file.substr(244 + 2 * kSilence), SampleBytes(after));
  // The disk holds the blocks, not the megabyte.
  struct stat st {};
  ASSERT_EQ(::stat(dir.Path("s.wav").c_str(), &st), 0);
  EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, kSilence);
}

TEST_F(WavFileTest, PastTheRiffLimitTheFileBecomesRf64WithItsSizesInDs64) {
  // A limit of 1000 data bytes stands for the 4 GiB of RIFF's 32-bit sizes.
  host::WavFile wav(Open(dir.Path("long.wav")), 48000, 36 + 1000);
  std::string expect;
  for (int block = 0; block < 4; ++block) {
    const auto samples = Ramp(150, block * 1000);
    ASSERT_TRUE(wav.Append(samples.data(), samples.size()));
    ASSERT_TRUE(wav.Commit());
    expect += SampleBytes(samples);
  }
  // While it grows past the limit the sizes say "to the end of the file".
  const std::string during = dir.Read("long.wav");
  EXPECT_EQ(Le(during, 4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Le(during, 40, 4), 0xFFFFFFFFu);
  ASSERT_TRUE(wav.Finish());

  const std::string file = dir.Read("long.wav");
  ASSERT_EQ(file.size(), 80u + 1200u);
  EXPECT_EQ(file.substr(0, 4), "RF64");
  EXPECT_EQ(Le(file, 4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(file.substr(8, 8), "WAVEds64");
  EXPECT_EQ(Le(file, 16, 4), 28u);
  EXPECT_EQ(Le(file, 20, 8), file.size() - 8);  // RIFF size
  EXPECT_EQ(Le(file, 28, 8), 1200u);            // data size
  EXPECT_EQ(Le(file, 36, 8), 600u);             // sample frames
  EXPECT_EQ(Le(file, 44, 4), 0u);               // no table
  EXPECT_EQ(file.substr(48, 4), "fmt ");
  EXPECT_EQ(Le(file, 52, 4), 16u);
  EXPECT_EQ(Le(file, 70, 2), 16u);  // bits a sample
  EXPECT_EQ(file.substr(72, 4), "data");
  EXPECT_EQ(Le(file, 76, 4), 0xFFFFFFFFu);
  EXPECT_EQ(file.substr(80), expect);
}

TEST_F(WavFileTest, APipeGetsTheSizesOfAStreamOfUnknownLength) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  {
    host::WavFile wav(Open("/dev/fd/" + std::to_string(ends[1])), 48000);
    const auto samples = Ramp(100, 0);
    ASSERT_TRUE(wav.Append(samples.data(), samples.size()));
    // A pipe has no holes: the silence is zeros in it.
    wav.AppendSilence(30);
    ASSERT_TRUE(wav.Finish());
  }
  ::close(ends[1]);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  ::close(ends[0]);
  ASSERT_EQ(got.size(), 44u + 200u + 60u);
  EXPECT_EQ(got.substr(0, 4), "RIFF");
  EXPECT_EQ(Le(got, 4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Le(got, 40, 4), 0xFFFFFFFFu);
  EXPECT_EQ(got.substr(44), SampleBytes(Ramp(100, 0)) + std::string(60, '\0'));
}

}  // namespace
