// Real photographs from Debian's mate-backgrounds through bounce-pictures and the game: a
// JPEG, one stored on its side with an EXIF orientation written by exiftool, and a WebP made
// by cwebp. The game's screenshot is held against the photo scaled by ImageMagick, which turns
// it upright by the same tag: recognisable (a small colour error) and upright (turned or
// mirrored, the error is many times larger).

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/temp_dir.h"
#include "tools/png_io.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunCommand;

const fs::path kPhotos = "/usr/share/backgrounds/mate/nature";

struct Photo {
  const char* name;
  const char* original;  // in kPhotos
  // How the file the tool reads is made from it, in a shell: $0 the original, $1 the file.
  const char* make;
  double measured;  // the mean error when the test was written
};

// Mean of |a - b| over every component of two 320 x 200 RGBA pictures, b turned 180 degrees or
// mirrored when asked.
enum class Turn { kNone, kHalf, kMirror };
double MeanError(const tools::RgbaImage& a, const tools::RgbaImage& b, Turn turn) {
  double total = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const int bx = turn == Turn::kNone ? x : a.width - 1 - x;
      const int by = turn == Turn::kHalf ? a.height - 1 - y : y;
      for (int c = 0; c < 3; ++c)
        total +=
            std::abs(a.rgba[4u * (y * a.width + x) + c] - b.rgba[4u * (by * a.width + bx) + c]);
    }
  }
  return total / (3.0 * a.width * a.height);
}

tools::RgbaImage Read(const std::string& path) {
  tools::RgbaImage image;
  std::string error;
  EXPECT_TRUE(tools::ReadPng(path, image, error)) << error;
  return image;
}

class RealPhoto : public ::testing::TestWithParam<Photo> {};

// Measured: 4.1 (the JPEG), 4.4 (on its side), 2.6 (the WebP), the ball and paddle included;
// turned or mirrored, 25 to 80.
TEST_P(RealPhoto, PlaysUprightAndRecognisable) {
  const Photo& p = GetParam();
  const fs::path original = kPhotos / p.original;
  ASSERT_TRUE(fs::exists(original)) << original << ": scripts/install-deps.sh image-tools";
  const test_support::TempDir dir;
  const std::string photo = dir.Path(p.name);
  const auto made = RunCommand({"sh", "-c", p.make, original.string(), photo});
  ASSERT_EQ(made.status, 0) << made.err;

  const auto pictures = RunCommand({BOUNCE_PICTURES_EXE, photo, dir.Path("pictures")});
  ASSERT_EQ(pictures.status, 0) << pictures.err;
  // By 3 s the colours have faded in.
  const auto shot =
      RunCommand({BOUNCE_EXE, "--headless", "--dir", dir.Path("pictures"), "--stop-at", "3100",
                  "--screenshot", "3000:" + dir.Path("shot.png")});
  ASSERT_EQ(shot.status, 124) << shot.err;
  // The reference: upright by the EXIF tag, covering 4:3, squeezed into the 320 x 200 mode.
  const auto reference =
      RunCommand({"convert", photo, "-auto-orient", "-resize", "320x240^", "-gravity", "center",
                  "-extent", "320x240", "-resize", "320x200!", "PNG32:" + dir.Path("ref.png")});
  ASSERT_EQ(reference.status, 0) << reference.err;

  const tools::RgbaImage screen = Read(dir.Path("shot.png"));
  const tools::RgbaImage expected = Read(dir.Path("ref.png"));
  ASSERT_EQ(screen.width, 320);
  ASSERT_EQ(screen.height, 200);
  ASSERT_EQ(expected.width, 320);
  ASSERT_EQ(expected.height, 200);
  const double error = MeanError(screen, expected, Turn::kNone);
  RecordProperty("mean_colour_error", std::to_string(error));
  EXPECT_LT(error, p.measured + 2.0);
  EXPECT_LT(3 * error, MeanError(screen, expected, Turn::kHalf));
  EXPECT_LT(3 * error, MeanError(screen, expected, Turn::kMirror));
}

INSTANTIATE_TEST_SUITE_P(
    MateBackgrounds, RealPhoto,
    ::testing::Values(Photo{"ladybird.jpg", "LadyBird.jpg", "cp \"$0\" \"$1\"", 4.1},
                      // Stored turned a quarter to the right, as a phone held upright stores
                      // it, with the tag that turns it back.
                      Photo{"dune-on-its-side.jpg", "Dune.jpg",
                            "convert \"$0\" -rotate 90 \"$1\" && "
                            "exiftool -q -overwrite_original -n -Orientation=8 \"$1\"",
                            4.4},
                      Photo{"storm.webp", "Storm.jpg", "cwebp -quiet -q 80 \"$0\" -o \"$1\"", 2.6}),
    [](const ::testing::TestParamInfo<Photo>& test) {
      std::string name;
      for (const char c : std::string(test.param.name))
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      return name;
    });

}  // namespace
