#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pcx/pcx.h"
#include "platform/dos/file_system.h"
#include "platform/machine.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "tools/art.h"
#include "tools/photo_files.h"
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

enum class Framing { kCentre, kTop, kBottom, kLeft, kRight, kFit };

// What the screen pixel (x, y) should show of a photo: at 4:3, as large as covers the screen,
// the part the framing keeps; or the whole photo in the middle, and nothing (black) around it.
std::optional<Rgb> Expected(int width, int height, Framing framing, int x, int y) {
  double px = 0, py = 0;
  if (framing == Framing::kFit) {
    const double aspect = static_cast<double>(width) / height;
    const int columns =
        aspect > 4.0 / 3 ? kWidth : static_cast<int>(std::lround(kWidth * aspect * 0.75));
    const int rows =
        aspect > 4.0 / 3 ? static_cast<int>(std::lround(kHeight / aspect / 0.75)) : kHeight;
    const int left = (kWidth - columns) / 2, top = (kHeight - rows) / 2;
    if (x < left || x >= left + columns || y < top || y >= top + rows) return std::nullopt;
    px = (x - left + 0.5) * width / columns - 0.5;
    py = (y - top + 0.5) * height / rows - 0.5;
  } else {
    const double cropWidth = std::min<double>(width, height * 4.0 / 3.0);
    const double cropHeight = std::min<double>(height, width * 3.0 / 4.0);
    const auto start = [framing](double length, double crop, Framing low, Framing high) {
      return framing == low ? 0.0 : framing == high ? length - crop : (length - crop) / 2;
    };
    px = start(width, cropWidth, Framing::kLeft, Framing::kRight) + (x + 0.5) * cropWidth / kWidth -
         0.5;
    py = start(height, cropHeight, Framing::kTop, Framing::kBottom) +
         (y + 0.5) * cropHeight / kHeight - 0.5;
  }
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

std::vector<std::string> Args(std::initializer_list<std::string> args) {
  std::vector<std::string> argv = {BOUNCE_PICTURES_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

bool OneLine(const std::string& text) {
  return std::count(text.begin(), text.end(), '\n') == 1 && text.back() == '\n';
}

enum class File { kPng, kInterlacedPng, kJpeg, kWebp, kPngWithExif };

struct PhotoCase {
  const char* name;
  int width, height;  // upright
  std::vector<std::string> options;
  double meanError;       // mean of |shown - expected| over the components of every pixel
  double meanBlockError;  // the same for the means of 4 x 4 blocks
  bool dithered;
  File file = File::kPng;
  int orientation = 0;  // EXIF's, for a JPEG; 0 for none
  Framing framing = Framing::kCentre;
};

void PrintTo(const PhotoCase& c, std::ostream* os) { *os << c.name; }

std::string WritePhoto(const test_support::TempDir& dir, const PhotoCase& c) {
  const tools::RgbaImage upright = MakePhoto(c.width, c.height);
  std::string error;
  switch (c.file) {
    case File::kPng:
      if (!tools::WritePng(dir.Path("photo.png"), upright, error)) throw std::runtime_error(error);
      return dir.Path("photo.png");
    case File::kInterlacedPng:
      photo_files::WritePng(dir.Path("photo.png"), upright, true, 0);
      return dir.Path("photo.png");
    case File::kJpeg:
      photo_files::WriteJpeg(dir.Path("photo.jpg"), photo_files::StoredFor(upright, c.orientation),
                             c.orientation);
      return dir.Path("photo.jpg");
    case File::kWebp:
      photo_files::WriteWebp(dir.Path("photo.webp"), photo_files::StoredFor(upright, c.orientation),
                             c.orientation);
      return dir.Path("photo.webp");
    case File::kPngWithExif:
      photo_files::WritePng(dir.Path("photo.png"), photo_files::StoredFor(upright, c.orientation),
                            false, c.orientation);
      return dir.Path("photo.png");
  }
  return "";
}

class BouncePicturesPhoto : public ::testing::TestWithParam<PhotoCase> {};

// The photo's colours span a plane: 255 colours over it lie about 16 levels apart, so the
// nearest is at most 8 away in each component and about 4 on average, and the 6-bit registers
// add up to 2: a mean error of 6 (3.5 measured). Dithering makes single pixels worse (8; 4.3
// measured) and the mean of a few of them better (1.5 for 4 x 4 blocks; 0.8 measured). A JPEG
// adds about 1, and a photo on its side or cut at another place is as good as upright and in
// the middle, or is far off: a wrong turn or side gives errors of 40 and more.
TEST_P(BouncePicturesPhoto, ShowsThePhotoAsFramedUpright) {
  const PhotoCase& c = GetParam();
  const test_support::TempDir dir;
  const std::string photo = WritePhoto(dir, c);
  std::vector<std::string> argv = {BOUNCE_PICTURES_EXE};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  argv.insert(argv.end(), {photo, dir.Path("pictures")});
  const auto run = RunCommand(argv);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Loaded loaded = Load(dir.Dir() / "pictures");
  const auto expected = [&](int x, int y) { return Expected(c.width, c.height, c.framing, x, y); };

  double pixelError = 0, blockError = 0;
  int pixels = 0, blocks = 0, black = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const auto e = expected(x, y);
      if (!e) {
        // Beside a fitted photo: colour 0, the black the fades start from.
        black += loaded.background[y * kWidth + x] == 0;
        continue;
      }
      const Rgb shown = loaded.Shown(x, y);
      pixelError += std::abs(shown.r - e->r) + std::abs(shown.g - e->g) + std::abs(shown.b - e->b);
      ++pixels;
    }
  }
  for (int by = 0; by < kHeight; by += 4) {
    for (int bx = 0; bx < kWidth; bx += 4) {
      Rgb shown{0, 0, 0}, want{0, 0, 0};
      bool whole = true;
      for (int y = by; y < by + 4; ++y) {
        for (int x = bx; x < bx + 4; ++x) {
          const auto e = expected(x, y);
          if (!e) {
            whole = false;
            continue;
          }
          const Rgb s = loaded.Shown(x, y);
          shown = {shown.r + s.r / 16, shown.g + s.g / 16, shown.b + s.b / 16};
          want = {want.r + e->r / 16, want.g + e->g / 16, want.b + e->b / 16};
        }
      }
      if (!whole) continue;
      blockError +=
          std::abs(shown.r - want.r) + std::abs(shown.g - want.g) + std::abs(shown.b - want.b);
      ++blocks;
    }
  }
  ASSERT_GT(pixels, 0);
  EXPECT_EQ(black, kWidth * kHeight - pixels);
  EXPECT_LT(pixelError / (3.0 * pixels), c.meanError);
  EXPECT_LT(blockError / (3.0 * blocks), c.meanBlockError);
  if (c.framing == Framing::kFit) return;
  // The edges of the screen show the edges of the crop: the photo is neither stretched nor
  // cut at a square pixel's aspect, nor cut at the other side. Dithering and a JPEG's blocks
  // take up to 11 off the mean of four pixels there; a wrong cut is 30 and more off.
  for (const auto& [x, y] :
       std::vector<std::pair<int, int>>{{0, 100}, {319, 100}, {160, 0}, {160, 199}}) {
    double r = 0, g = 0;
    for (int d = -2; d <= 1; ++d) {
      const int sx = std::clamp(x + d, 0, kWidth - 1), sy = std::clamp(y + d, 0, kHeight - 1);
      r += loaded.Shown(x == 160 ? sx : x, sy).r / 4;
      g += loaded.Shown(sx, y == 100 ? sy : y).g / 4;
    }
    const Rgb e = *expected(x, y);
    EXPECT_NEAR(r, e.r, 12) << x << "," << y;
    EXPECT_NEAR(g, e.g, 12) << x << "," << y;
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

PhotoCase Turned(const char* name, int orientation) {
  return {name, 120, 80, {}, 9.0, 2.5, true, File::kJpeg, orientation};
}

PhotoCase Framed(const char* name, int width, int height, const char* option, Framing framing) {
  std::vector<std::string> options = {option};
  if (framing != Framing::kFit) options = {"--crop", option};
  return {name, width, height, options, 8.0, 1.5, true, File::kPng, 0, framing};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BouncePicturesPhoto,
    ::testing::Values(
        PhotoCase{"WideDithered", 160, 90, {}, 8.0, 1.5, true},
        PhotoCase{"WideNotDithered", 160, 90, {"--no-dither"}, 6.0, 6.0, false},
        PhotoCase{"TallEnlarged", 60, 120, {}, 8.0, 1.5, true},
        PhotoCase{"InterlacedPng", 160, 90, {}, 8.0, 1.5, true, File::kInterlacedPng},
        // Seven passes of uneven sizes, each pixel once.
        PhotoCase{"InterlacedSmallPng", 37, 23, {}, 8.0, 1.5, true, File::kInterlacedPng},
        PhotoCase{"LosslessWebp", 160, 90, {}, 8.0, 1.5, true, File::kWebp},
        PhotoCase{"JpegWithoutExif", 160, 90, {}, 9.0, 2.5, true, File::kJpeg},
        Turned("JpegAsStored", 1), Turned("JpegMirrored", 2), Turned("JpegTurned180", 3),
        Turned("JpegFlipped", 4), Turned("JpegTransposed", 5), Turned("JpegTurnedRight", 6),
        Turned("JpegTransversed", 7), Turned("JpegTurnedLeft", 8),
        // A PNG's eXIf chunk and a WebP's EXIF chunk turn them as well.
        PhotoCase{"PngTurnedRight", 120, 80, {}, 8.0, 1.5, true, File::kPngWithExif, 6},
        PhotoCase{"WebpTurnedLeft", 120, 80, {}, 8.0, 1.5, true, File::kWebp, 8},
        Framed("TallCropTop", 60, 120, "top", Framing::kTop),
        Framed("TallCropBottom", 60, 120, "bottom", Framing::kBottom),
        Framed("WideCropLeft", 200, 90, "left", Framing::kLeft),
        Framed("WideCropRight", 200, 90, "right", Framing::kRight),
        // A side across the cut keeps the middle.
        Framed("WideCropTopKeepsTheMiddle", 200, 90, "top", Framing::kCentre),
        Framed("WideFit", 200, 90, "--fit", Framing::kFit),
        Framed("TallFit", 60, 120, "--fit", Framing::kFit)),
    [](const ::testing::TestParamInfo<PhotoCase>& test) { return test.param.name; });

// A GIF's pixels are colour indices: as the same pixels in a PNG they give the same pictures,
// to the byte when the rows come in order. Interlaced, they only come in another order; the
// frame's transparent colour and the screen beside a frame smaller than it are laid on black.
TEST(BouncePictures, GifShowsItsFirstFrameAsTheSamePixelsWould) {
  const test_support::TempDir dir;
  constexpr int kW = 96, kH = 60;
  std::vector<std::uint8_t> colours, pixels(kW * kH);
  for (int i = 0; i < 256; ++i) {
    const Rgb c = PhotoColour((i % 16) / 15.0, (i / 16) / 15.0);
    colours.insert(colours.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                   static_cast<std::uint8_t>(c.b)});
  }
  // White where transparent: laid on black only if the transparency is taken.
  colours[3 * 255] = colours[3 * 255 + 1] = colours[3 * 255 + 2] = 255;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      pixels[y * kW + x] = static_cast<std::uint8_t>((y * 16 / kH) * 16 + x * 15 / kW);
  const auto png = [&](const std::vector<std::uint8_t>& indices, int w, int h, int sw, int sh,
                       int left, int top, int transparent) {
    tools::RgbaImage image{sw, sh, std::vector<std::uint8_t>(4u * sw * sh, 0)};
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::uint8_t i = indices[y * w + x];
        std::uint8_t* p = &image.rgba[4u * ((top + y) * sw + left + x)];
        p[0] = colours[3 * i], p[1] = colours[3 * i + 1], p[2] = colours[3 * i + 2];
        p[3] = i == transparent ? 0 : 255;
      }
    }
    return image;
  };
  std::vector<std::uint8_t> holed = pixels;
  for (int x = 20; x < 40; ++x) holed[30 * kW + x] = 255;
  struct Case {
    const char* name;
    int screenWidth, screenHeight, left, top;
    const std::vector<std::uint8_t>& pixels;
    int transparent;
  };
  for (const Case& c :
       {Case{"plain", kW, kH, 0, 0, pixels, -1}, Case{"transparent", kW, kH, 0, 0, holed, 255},
        Case{"framed", kW + 24, kH + 10, 16, 4, pixels, -1}}) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(tools::WritePng(
        dir.Path("same.png"),
        png(c.pixels, kW, kH, c.screenWidth, c.screenHeight, c.left, c.top, c.transparent), error))
        << error;
    photo_files::WriteGif(dir.Path("photo.gif"), c.screenWidth, c.screenHeight, c.left, c.top, kW,
                          kH, c.pixels, colours, c.transparent, false);
    ASSERT_EQ(RunCommand(Args({dir.Path("same.png"), dir.Path("png")})).status, 0);
    const auto run = RunCommand(Args({dir.Path("photo.gif"), dir.Path("gif")}));
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* picture : {"/6picts.pcx", "/6pozadie.pcx"})
      EXPECT_EQ(dir.Read(std::string("gif") + picture), dir.Read(std::string("png") + picture));
  }
  for (const bool interlace : {true, false}) {
    const std::string name = interlace ? "interlaced" : "in-order";
    photo_files::WriteGif(dir.Path(name + ".gif"), kW, kH, 0, 0, kW, kH, pixels, colours, -1,
                          interlace);
    ASSERT_EQ(RunCommand(Args({"--no-dither", dir.Path(name + ".gif"), dir.Path(name)})).status, 0);
  }
  const Loaded interlaced = Load(dir.Dir() / "interlaced"), inOrder = Load(dir.Dir() / "in-order");
  double difference = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb a = interlaced.Shown(x, y), b = inOrder.Shown(x, y);
      difference += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
  }
  EXPECT_LT(difference / (3.0 * kWidth * kHeight), 1.0);
}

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
  const std::string png = dir.Read("photo.png");
  dir.Write("notes.png", "not a picture at all\n");
  dir.Write("empty.jpg", "");
  dir.Write("cut.png", png.substr(0, png.size() / 2));
  dir.Write("cut.gif", "GIF89a\x01\0\x01\0\0\0\0;");
  dir.Write("picture.bmp", "BM\x36\0\0\0\0\0\0\0");
  dir.Write("broken.jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF\0garbage");
  dir.Write("broken.webp", std::string("RIFF\x20\0\0\0WEBPVP8 ", 16) + std::string(20, 'x'));
  dir.Write("huge.png", photo_files::PngHeaderOnly(20000, 20000));
  dir.Write("wide.png", photo_files::PngHeaderOnly(2000000, 1));
  dir.Write("file", "");
  ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  const std::string out = dir.Path("out");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{dir.Path("notes.png"), out},
       "notes.png: a text file, and bounce-pictures reads JPEG, PNG, WebP and GIF"},
      {{dir.Path("empty.jpg"), out}, "empty.jpg: an empty file"},
      {{dir.Path("picture.bmp"), out}, "picture.bmp: a BMP picture, and bounce-pictures reads"},
      {{dir.Path("cut.gif"), out}, "cut.gif: a broken GIF file ("},
      {{dir.Path("cut.png"), out}, "cut.png: a broken PNG file ("},
      {{dir.Path("broken.jpg"), out}, "broken.jpg: a broken JPEG file ("},
      {{dir.Path("broken.webp"), out}, "broken.webp: a broken WebP file"},
      {{dir.Path("huge.png"), out}, "huge.png: too large (20000 x 20000 pixels)"},
      {{dir.Path("wide.png"), out}, "wide.png: a broken PNG file (Invalid IHDR data)"},
      {{dir.Path("missing.png"), out}, "missing.png: No such file or directory"},
      {{dir.Dir().string(), out}, ": a folder, not a file"},
      // Opened without waiting for a writer: a blocked run would meet the test's time limit.
      {{dir.Path("fifo"), out}, "fifo: a FIFO, not a file"},
      {{"/dev/zero", out}, "/dev/zero: a device, not a file"},
      {{dir.Path("photo.png"), dir.Path("file/sub")}, "cannot write into"},
      {{dir.Path("photo.png")}, "a photo and a folder, please; usage: bounce-pictures"},
      {{"--dither", dir.Path("photo.png"), out}, "unknown option --dither; usage:"},
      {{"--crop", "sideways", dir.Path("photo.png"), out}, "--crop sideways: not centre, top"},
      {{dir.Path("photo.png"), out, "--crop"}, "--crop needs a side"},
      {{"--fit", "--crop=left", dir.Path("photo.png"), out}, "no --crop with it"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {BOUNCE_PICTURES_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto run = RunCommand(argv);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_NE(run.err.find("bounce-pictures: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_TRUE(OneLine(run.err)) << run.err;
  }
  EXPECT_FALSE(fs::exists(out));
}

TEST(BouncePictures, HelpAndVersionGoToStandardOutputWithStatus0) {
  const auto help = RunCommand(Args({"--help"}));
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* says : {"usage: bounce-pictures", "--crop SIDE", "--fit", "--no-dither", "JPEG"})
    EXPECT_NE(help.out.find(says), std::string::npos) << says;
  const auto version = RunCommand(Args({"--version"}));
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("bounce-pictures ", 0), 0u) << version.out;
  EXPECT_TRUE(OneLine(version.out)) << version.out;
}

// What a folder holds, name and bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string& bytes = contents[entry.path().filename().string()];
    bytes = "(not a file)";
    if (entry.is_symlink() || !entry.is_regular_file()) continue;  // never opens a FIFO
    std::ifstream in(entry.path(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  return contents;
}

// Both pictures are written whole before either replaces the old one: a failure at any point
// leaves the old pair as it was and nothing else behind.
TEST(BouncePictures, ReplacesBothPicturesOrNeither) {
  struct Case {
    const char* name;
    const char* setUp;   // run in the folder before, as root
    const char* limits;  // the shell's, for bounce-pictures alone
    std::string says;
  };
  const bool root = geteuid() == 0;
  std::vector<Case> cases = {
      // The sheet fits in 8 KiB, the background does not: the disk is full half way.
      {"FullDiskHalfWay", "true", "ulimit -f 16; trap '' XFSZ;", "6pozadie.pcx: File too large"},
      {"BackgroundIsAFifo", "rm 6pozadie.pcx && mkfifo 6pozadie.pcx", "",
       "6pozadie.pcx: a FIFO, not a file"},
      {"BackgroundIsAFolder", "rm 6pozadie.pcx && mkdir 6pozadie.pcx", "",
       "6pozadie.pcx: a folder, not a file"},
      {"SheetIsADevice", "rm 6picts.pcx && ln -s /dev/null 6picts.pcx", "",
       "6picts.pcx: a device, not a file"},
  };
  if (root) {
    // Permissions bind only another user.
    cases.push_back({"BackgroundWriteProtected", "chmod 444 6pozadie.pcx && chown -R nobody .",
                     "exec setpriv --reuid=nobody --regid=nogroup --clear-groups",
                     "cannot write PLACE/6pozadie.pcx: Permission denied"});
    cases.push_back({"FolderWriteProtected", "chmod 555 .",
                     "exec setpriv --reuid=nobody --regid=nogroup --clear-groups",
                     "cannot write PLACE/6picts.pcx: Permission denied"});
  }
  const test_support::TempDir dir;
  std::string error;
  ASSERT_TRUE(tools::WritePng(dir.Path("photo.png"), MakePhoto(160, 90), error)) << error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir.Dir() / c.name;
    fs::create_directory(folder);
    std::ofstream(folder / "6picts.pcx") << "the old sheet";
    std::ofstream(folder / "6pozadie.pcx") << "the old background";
    ASSERT_EQ(
        RunCommand({"sh", "-c", std::string("cd \"$0\" && ") + c.setUp, folder.string()}).status,
        0);
    const auto before = Contents(folder);
    const std::string script = std::string(c.limits) + " \"$0\" \"$@\"";
    const auto run = RunCommand(
        {"sh", "-c", script, BOUNCE_PICTURES_EXE, dir.Path("photo.png"), folder.string()});
    EXPECT_EQ(run.status, 2);
    std::string says = c.says;
    if (says.find("PLACE") != std::string::npos)
      says.replace(says.find("PLACE"), 5, folder.string());
    EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
    EXPECT_TRUE(OneLine(run.err)) << run.err;
    EXPECT_EQ(Contents(folder), before);
  }
}

TEST(BouncePictures, ReplacesAnOldPairAndKeepsALinkToTheSheet) {
  const test_support::TempDir dir;
  std::string error;
  ASSERT_TRUE(tools::WritePng(dir.Path("photo.png"), MakePhoto(160, 90), error)) << error;
  ASSERT_EQ(RunCommand(Args({dir.Path("photo.png"), dir.Path("made")})).status, 0);
  const fs::path folder = dir.Dir() / "pictures";
  fs::create_directory(folder);
  std::ofstream(dir.Path("kept-sheet.pcx")) << "the old sheet";
  fs::create_symlink(dir.Dir() / "kept-sheet.pcx", folder / "6picts.pcx");
  std::ofstream(folder / "6pozadie.pcx") << "the old background";
  fs::permissions(folder / "6pozadie.pcx", fs::perms(0640));
  const auto run = RunCommand(Args({dir.Path("photo.png"), folder.string()}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(folder / "6picts.pcx"));
  EXPECT_EQ(dir.Read("kept-sheet.pcx"), dir.Read("made/6picts.pcx"));
  EXPECT_EQ(dir.Read("pictures/6pozadie.pcx"), dir.Read("made/6pozadie.pcx"));
  EXPECT_EQ(fs::status(folder / "6pozadie.pcx").permissions(), fs::perms(0640));
  // Nothing else: no temporary file left over.
  EXPECT_EQ(Contents(folder).size(), 2u);
  EXPECT_EQ(Contents(dir.Dir()).count("kept-sheet.pcx"), 1u);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A few kilobytes of PNG can say a million rows: what the photo is scaled with does not grow
// with them. The tool's own memory under a limit well below what a row of floats per photo row
// took (3.8 GB for the thinnest of these).
TEST(BouncePictures, TallPhotosNeedNoMoreMemoryThanSmallOnes) {
  const test_support::TempDir dir;
  for (const auto& [width, height] : {std::pair{1u, 1000000u}, std::pair{64u, 1000000u}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    photo_files::WriteTallPng(dir.Path("tall.png"), width, height);
    // The sanitizers reserve far more address space than a limit would let them.
    const std::string limit = kSanitized ? "" : "ulimit -v 200000;";
    const auto run = RunCommand({"sh", "-c", limit + " exec \"$0\" \"$@\"", BOUNCE_PICTURES_EXE,
                                 dir.Path("tall.png"), dir.Path("out")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Loaded loaded = Load(dir.Dir() / "out");
    EXPECT_NEAR(loaded.Shown(160, 100).g, 128, 4);
  }
}

}  // namespace
