// The GIF writer's pictures as FFmpeg's decoder shows them.

#include "host/video/gif_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

struct Picture {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kWidth * kHeight);
  host::RgbColors rgb{};
};

// What the viewer should show at `size`: each output pixel the source pixel under its centre,
// which is the one that covers most of it when the picture grows.
std::vector<std::uint8_t> Expected(const Picture& p, host::VideoSize size) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < size.height; ++y) {
    const int sy = (2 * y + 1) * kHeight / (2 * size.height);
    for (int x = 0; x < size.width; ++x) {
      const int sx = (2 * x + 1) * kWidth / (2 * size.width);
      const auto& c = p.rgb[p.pixels[sy * kWidth + sx]];
      out.insert(out.end(), c.begin(), c.end());
    }
  }
  return out;
}

class GifWriterTest : public ::testing::Test {
 protected:
  // Every picture of the file, decoded.
  std::vector<std::vector<std::uint8_t>> Decode(const std::string& gif) {
    tmp.Write("a.gif", gif);
    const auto run =
        test_support::RunCommand({"ffmpeg", "-v", "error", "-i", tmp.Path("a.gif"), "-fps_mode",
                                  "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::size_t frameBytes = std::size_t{3} * size.width * size.height;
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t at = 0; at + frameBytes <= run.out.size(); at += frameBytes) {
      frames.emplace_back(run.out.begin() + static_cast<std::ptrdiff_t>(at),
                          run.out.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
    }
    return frames;
  }
  std::string Write(const std::vector<Picture>& pictures) {
    host::video::GifWriter gif(size);
    std::string out;
    gif.Begin(out);
    for (const Picture& p : pictures) gif.Add(p.pixels.data(), p.rgb, 3, out);
    gif.End(out);
    return out;
  }
  host::VideoSize size{320, 240};
  test_support::TempDir tmp;
};

TEST_F(GifWriterTest, EveryPictureDecodesToItsOwnColoursScaledSharply) {
  // Noise in all 256 distinct colours: no colour number is free for transparency, and the
  // LZW string table fills up and starts again many times.
  Picture noise;
  std::mt19937 random(7);
  for (auto& p : noise.pixels) p = static_cast<std::uint8_t>(random());
  for (int i = 0; i < 256; ++i) {
    noise.rgb[i][0] = static_cast<std::uint8_t>(i);
    noise.rgb[i][1] = static_cast<std::uint8_t>(255 - i);
    noise.rgb[i][2] = static_cast<std::uint8_t>(i * 7);
  }
  // A thin diagonal line drawn over it: a small changed rectangle whose other pixels stay.
  Picture line = noise;
  for (int i = 0; i < 40; ++i) line.pixels[(50 + i) * kWidth + 100 + i] = 3;
  // A fade step: the same colour numbers, every colour halved, so that many coincide.
  Picture fade = line;
  for (auto& c : fade.rgb) {
    for (auto& v : c) v = static_cast<std::uint8_t>(v / 2);
  }
  // One pixel at the far corner, and a picture that does not change at all.
  Picture corner = fade;
  corner.pixels.back() = 9;
  const std::vector<Picture> pictures = {noise, line, fade, corner, corner};

  const auto frames = Decode(Write(pictures));
  ASSERT_EQ(frames.size(), pictures.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_TRUE(frames[i] == Expected(pictures[i], size)) << "picture " << i;
  }
}

TEST_F(GifWriterTest, OnlyTheChangedRectangleIsStored) {
  Picture background;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      background.pixels[y * kWidth + x] = static_cast<std::uint8_t>((x / 8 + y / 8) % 50);
  }
  for (int i = 0; i < 50; ++i) background.rgb[i][1] = static_cast<std::uint8_t>(i * 5);
  Picture ball = background;
  for (int y = 0; y < 15; ++y) std::memset(&ball.pixels[(100 + y) * kWidth + 150], 200, 15);
  const std::size_t still = Write({background}).size();
  const std::size_t moved = Write({background, ball}).size();
  // The second picture: its headers, the 768 bytes of its colours and a 15 x 18 image.
  EXPECT_LT(moved - still, 900u);
  const auto frames = Decode(Write({background, ball}));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(frames[1] == Expected(ball, size));
}

}  // namespace
