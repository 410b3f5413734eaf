#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pcx/pcx.h"
#include "platform/dos/file_system.h"
#include "platform/machine.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "tools/art.h"
#include "tools/png_io.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunCommand;

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// The photo of the tests: red grows to the right and green downwards over the whole photo, and
// blue makes up the rest, so that where a screen pixel came from can be read off its colour.
struct Rgb {
  double r, g, b;
};
Rgb PhotoColour(double u, double v) {  // u, v from 0 to 1 across and down
  const double r = 255 * std::clamp(u, 0.0, 1.0), g = 255 * std::clamp(v, 0.0, 1.0);
  return {r, g, 255 - (r + g) / 2};
}

tools::RgbaImage MakePhoto(int width, int height) {
  tools::RgbaImage photo{width, height, std::vector<std::uint8_t>(4u * width * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = PhotoColour(x / (width - 1.0), y / (height - 1.0));
      std::uint8_t* p = &photo.rgba[4u * (y * width + x)];
      p[0] = static_cast<std::uint8_t>(std::lround(c.r));
      p[1] = static_cast<std::uint8_t>(std::lround(c.g));
      p[2] = static_cast<std::uint8_t>(std::lround(c.b));
      p[3] = 255;
    }
  }
  return photo;
}

// What the screen pixel (x, y) should show of a photo: the middle of it, at 4:3, as large as
// covers the screen.
Rgb Expected(int width, int height, int x, int y) {
  const double cropWidth = std::min<double>(width, height * 4.0 / 3.0);
  const double cropHeight = std::min<double>(height, width * 3.0 / 4.0);
  const double px = (width - cropWidth) / 2 + (x + 0.5) * cropWidth / kWidth - 0.5;
  const double py = (height - cropHeight) / 2 + (y + 0.5) * cropHeight / kHeight - 0.5;
  return PhotoColour(px / (width - 1.0), py / (height - 1.0));
}

// The two files as the game loads them, on a virtual PC with our own loader.
struct Loaded {
  platform::Palette palette{};
  std::vector<std::uint8_t> sheet, background;  // the screen after drawing each
  Rgb Shown(int x, int y) const {
    const std::uint8_t colour = background[y * kWidth + x];
    auto full = [&](int c) {
      const int six = palette[3 * colour + c];
      return static_cast<double>((six << 2) | (six >> 4));
    };
    return {full(0), full(1), full(2)};
  }
};

Loaded Load(const fs::path& folder) {
  platform::MemoryFileSystem files;
  for (const char* name : {"6picts.pcx", "6pozadie.pcx"}) {
    std::ifstream in(folder / name, std::ios::binary);
    files.Put(name, std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
  }
  platform::Machine machine({.heapBytes = 524288, .files = &files});
  platform::MachineScope scope(machine);
  Loaded loaded;
  pcx::LoadPcxPalette("6picts.pcx", false, loaded.palette);
  const std::uint8_t* screen = machine.DisplayWindow();
  pcx::DrawPcx("6picts.pcx", 0, 0);
  loaded.sheet.assign(screen, screen + kWidth * kHeight);
  pcx::DrawPcx("6pozadie.pcx", 0, 0);
  loaded.background.assign(screen, screen + kWidth * kHeight);
  return loaded;
}

struct PhotoCase {
  const char* name;
  int width, height;
  std::vector<std::string> options;
  double meanError;       // mean of |shown - expected| over the components of every pixel
  double meanBlockError;  // the same for the means of 4 x 4 blocks
  bool dithered;
};

void PrintTo(const PhotoCase& c, std::ostream* os) { *os << c.name; }

class BouncePicturesPhoto : public ::testing::TestWithParam<PhotoCase> {};

// The photo's colours span a plane: 255 colours over it lie about 16 levels apart, so the
// nearest is at most 8 away in each component and about 4 on average, and the 6-bit registers
// add up to 2: a mean error of 6 (3.5 measured). Dithering makes single pixels worse (8; 4.3
// measured) and the mean of a few of them better (1.5 for 4 x 4 blocks; 0.8 measured).
TEST_P(BouncePicturesPhoto, ShowsThePhotoCoveringTheScreen) {
  const PhotoCase& c = GetParam();
  const test_support::TempDir dir;
  std::string error;
  ASSERT_TRUE(tools::WritePng(dir.Path("photo.png"), MakePhoto(c.width, c.height), error)) << error;
  std::vector<std::string> argv = {BOUNCE_PICTURES_EXE};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  argv.insert(argv.end(), {dir.Path("photo.png"), dir.Path("pictures")});
  const auto run = RunCommand(argv);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Loaded loaded = Load(dir.Dir() / "pictures");

  double pixelError = 0, blockError = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb shown = loaded.Shown(x, y), expected = Expected(c.width, c.height, x, y);
      pixelError += std::abs(shown.r - expected.r) + std::abs(shown.g - expected.g) +
                    std::abs(shown.b - expected.b);
    }
  }
  for (int by = 0; by < kHeight; by += 4) {
    for (int bx = 0; bx < kWidth; bx += 4) {
      Rgb shown{0, 0, 0}, expected{0, 0, 0};
      for (int y = by; y < by + 4; ++y) {
        for (int x = bx; x < bx + 4; ++x) {
          const Rgb s = loaded.Shown(x, y), e = Expected(c.width, c.height, x, y);
          shown = {shown.r + s.r / 16, shown.g + s.g / 16, shown.b + s.b / 16};
          expected = {expected.r + e.r / 16, expected.g + e.g / 16, expected.b + e.b / 16};
        }
      }
      blockError += std::abs(shown.r - expected.r) + std::abs(shown.g - expected.g) +
                    std::abs(shown.b - expected.b);
    }
  }
  const double pixelMean = pixelError / (3.0 * kWidth * kHeight);
  const double blockMean = blockError / (3.0 * kWidth * kHeight / 16);
  EXPECT_LT(pixelMean, c.meanError);
  EXPECT_LT(blockMean, c.meanBlockError);
  // The edges of the screen show the edges of the crop: the photo is neither stretched nor
  // cut at a square pixel's aspect.
  for (const auto& [x, y] :
       std::vector<std::pair<int, int>>{{0, 100}, {319, 100}, {160, 0}, {160, 199}}) {
    double r = 0, g = 0;
    for (int d = -2; d <= 1; ++d) {
      const int sx = std::clamp(x + d, 0, kWidth - 1), sy = std::clamp(y + d, 0, kHeight - 1);
      r += loaded.Shown(x == 160 ? sx : x, sy).r / 4;
      g += loaded.Shown(sx, y == 100 ? sy : y).g / 4;
    }
    const Rgb e = Expected(c.width, c.height, x, y);
    EXPECT_NEAR(r, e.r, 8) << x << "," << y;
    EXPECT_NEAR(g, e.g, 8) << x << "," << y;
  }
  // Mapped to the nearest colours, a smooth photo changes colour only where one band meets the
  // next; dithered, neighbours differ almost everywhere.
  int changes = 0;
  for (int i = 1; i < kWidth * kHeight; ++i) {
    changes += loaded.background[i] != loaded.background[i - 1];
  }
  if (c.dithered) {
    EXPECT_GT(changes, kWidth * kHeight * 3 / 10);
  } else {
    EXPECT_LT(changes, kWidth * kHeight * 15 / 100);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BouncePicturesPhoto,
    ::testing::Values(PhotoCase{"WideDithered", 160, 90, {}, 8.0, 1.5, true},
                      PhotoCase{"WideNotDithered", 160, 90, {"--no-dither"}, 6.0, 6.0, false},
                      PhotoCase{"TallEnlarged", 60, 120, {}, 8.0, 1.5, true}),
    [](const ::testing::TestParamInfo<PhotoCase>& test) { return test.param.name; });

// The game takes the ball and the paddle from the places where the default sheet has them,
// in the same colours, with colour 0 black around them.
TEST(BouncePictures, KeepsTheBallAndPaddleWhereTheGameTakesThem) {
  const test_support::TempDir dir;
  std::string error;
  ASSERT_TRUE(tools::WritePng(dir.Path("photo.png"), MakePhoto(40, 30), error)) << error;
  ASSERT_EQ(RunCommand({BOUNCE_PICTURES_EXE, dir.Path("photo.png"), dir.Dir().string()}).status, 0);
  const Loaded loaded = Load(dir.Dir());
  const tools::IndexedPicture sheet = art::DrawSpriteSheet();
  const tools::RgbPalette colours = art::GamePalette();
  EXPECT_EQ(loaded.palette[0] + loaded.palette[1] + loaded.palette[2], 0);
  struct Sprite {
    int x, y, width, height;
  };
  int opaque = 0;
  for (const Sprite s : {Sprite{0, 0, 15, 15}, Sprite{32, 0, 43, 7}}) {
    for (int y = s.y; y < s.y + s.height; ++y) {
      for (int x = s.x; x < s.x + s.width; ++x) {
        const std::uint8_t want = sheet.pixels[y * sheet.width + x];
        const std::uint8_t got = loaded.sheet[y * kWidth + x];
        if (want == 0) {
          EXPECT_EQ(got, 0) << x << "," << y;
          continue;
        }
        ++opaque;
        ASSERT_NE(got, 0) << x << "," << y;
        for (int c = 0; c < 3; ++c) {
          EXPECT_EQ(loaded.palette[3 * got + c], colours[3 * want + c] / 4) << x << "," << y;
        }
      }
    }
  }
  EXPECT_GT(opaque, 43 * 7);
}

TEST(BouncePictures, RefusesBadInputInOneLineWithStatus2) {
  const test_support::TempDir dir;
  std::string error;
  ASSERT_TRUE(tools::WritePng(dir.Path("photo.png"), MakePhoto(8, 6), error)) << error;
  dir.Write("notes.png", "not a picture at all\n");
  dir.Write("file", "");
  const std::string out = dir.Path("out");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{dir.Path("notes.png"), out}, "notes.png"},
      {{dir.Path("missing.png"), out}, "missing.png: No such file or directory"},
      {{dir.Dir().string(), out}, "not a PNG"},
      {{dir.Path("photo.png"), dir.Path("file/sub")}, "cannot write into"},
      {{dir.Path("photo.png")}, "usage: bounce-pictures"},
      {{"--dither", dir.Path("photo.png"), out}, "usage: bounce-pictures"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {BOUNCE_PICTURES_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto run = RunCommand(argv);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
