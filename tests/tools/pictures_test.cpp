/*
 * Runs the picture generator as a separate program and examines the two PCX files it makes. The
 * fixture runs it once, keeps the bytes, and gives each test a fresh virtual machine whose
 * in-memory file system holds them; the game's loader then draws to the machine's screen, where
 * pixels are read back. Other tests check the program itself: repeatable output, the PNG preview
 * and its exit codes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pcx/pcx.h"
#include "platform/dos/file_system.h"
#include "platform/machine.h"
#include "platform/vga_types.h"
#include "support/run_command.h"
#include "tools/art.h"
#include "tools/pcx_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 320;
// Fills the screen before each test. As it is not 0, a pixel the loader never wrote cannot pass
// for a black one.
constexpr std::uint8_t kUntouched = 0xEE;

// A file that cannot be opened gives an empty vector and no error, so callers check for emptiness.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Only clears and names the folder and does not create it, which leaves that to the generator. The
// process id keeps test programs that run at the same time apart.
fs::path FreshFolder(const std::string& name) {
  const fs::path folder =
      fs::temp_directory_path() / ("bounce-art-" + std::to_string(getpid()) + "-" + name);
  fs::remove_all(folder);
  return folder;
}

int RunGenerator(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {MAKE_PICTURES_EXE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return test_support::RunCommand(argv).status;
}

// A 6-bit colour's brightness, 0 to 63.
double Luma(const platform::Palette& palette, std::uint8_t colour) {
  return 0.299 * palette[3 * colour] + 0.587 * palette[3 * colour + 1] +
         0.114 * palette[3 * colour + 2];
}

// The generator's two files, loaded on a virtual PC by the game's own loader.
class PicturesTest : public ::testing::Test {
 protected:
  // The files are read and the folder removed before the exit code is asserted, so a failed run
  // leaves no folder behind. The bytes live in static pointers because the fixture object is made
  // anew for each test.
  static void SetUpTestSuite() {
    const fs::path folder = FreshFolder("suite");
    const int exitCode = RunGenerator({folder.string()});
    sheet_ = new Bytes(ReadFile(folder / "6picts.pcx"));
    background_ = new Bytes(ReadFile(folder / "6pozadie.pcx"));
    fs::remove_all(folder);
    ASSERT_EQ(exitCode, 0);
  }
  static void TearDownTestSuite() {
    delete sheet_;
    delete background_;
  }

  void SetUp() override {
    // An empty file here means that the generator did not deliver, and stops the test before the
    // loader gets to see it.
    ASSERT_FALSE(sheet_->empty());
    ASSERT_FALSE(background_->empty());
    files_.Put("6picts.pcx", *sheet_);
    files_.Put("6pozadie.pcx", *background_);
    std::fill_n(machine_.DisplayWindow(), platform::Machine::kDisplayWindowBytes, kUntouched);
  }

  // The screen holds one byte per pixel, 320 to a row: (5, 2) is at 5 + 320 * 2 = 645.
  std::uint8_t ScreenAt(int x, int y) const { return machine_.DisplayWindow()[x + kWidth * y]; }

  platform::Palette LoadPalette() {
    platform::Palette palette{};
    pcx::LoadPcxPalette("6picts.pcx", false, palette);
    return palette;
  }

  static Bytes* sheet_;
  static Bytes* background_;
  // The order of these three matters. The machine keeps a pointer to files_ and the scope refers
  // to the machine, so each must be built after, and destroyed before, the one above it.
  platform::MemoryFileSystem files_;
  platform::Machine machine_{{.files = &files_}};
  platform::MachineScope scope_{machine_};
};

Bytes* PicturesTest::sheet_ = nullptr;
Bytes* PicturesTest::background_ = nullptr;

TEST_F(PicturesTest, PaletteReadsBackAsIntendedWithBlackAtZero) {
  const platform::Palette palette = LoadPalette();
  const tools::RgbPalette intended = art::GamePalette();
  // The art's colours have 8 bits and the loaded palette 6, so each component is divided by 4: 255
  // becomes 63.
  for (std::size_t i = 0; i < palette.size(); ++i)
    ASSERT_EQ(palette[i], intended[i] / 4) << "colour " << i / 3 << " component " << i % 3;
  EXPECT_EQ(palette[0] + palette[1] + palette[2], 0);
}

TEST_F(PicturesTest, BallIsRoundOnTransparentCorners) {
  pcx::DrawPcx("6picts.pcx", 0, 0);
  const auto opaque = [&](int x, int y) { return ScreenAt(x, y) != 0; };
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 15; ++x) {
      // Squared distance from the centre (7, 7). Up to radius 6 must be solid and beyond radius 8
      // must be empty; the ring between is left to the artwork. The corner (0, 0) has 98, the
      // middle of an edge 49.
      const int d2 = (x - 7) * (x - 7) + (y - 7) * (y - 7);
      if (d2 <= 36) {
        EXPECT_TRUE(opaque(x, y)) << "hole inside the ball at " << x << "," << y;
      }
      if (d2 > 64) {
        EXPECT_FALSE(opaque(x, y)) << "corner not transparent at " << x << "," << y;
      }
      // Round: the outline looks the same mirrored and turned.
      EXPECT_EQ(opaque(x, y), opaque(14 - x, y)) << x << "," << y;
      EXPECT_EQ(opaque(x, y), opaque(x, 14 - y)) << x << "," << y;
      EXPECT_EQ(opaque(x, y), opaque(y, x)) << x << "," << y;
    }
  }
  // Each edge of the 15 x 15 square is touched in its middle, so the ball fills its block.
  EXPECT_TRUE(opaque(7, 0) && opaque(7, 14) && opaque(0, 7) && opaque(14, 7));
}

TEST_F(PicturesTest, SheetDrawsAsDrawnWithAWhollyOpaquePaddle) {
  pcx::DrawPcx("6picts.pcx", 0, 0);
  const tools::IndexedPicture sheet = art::DrawSpriteSheet();
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 75; ++x)
      ASSERT_EQ(ScreenAt(x, y), sheet.pixels[x + sheet.width * y]) << x << "," << y;
  // The paddle takes columns 32 to 74 of the top 7 rows. A 0 there would be a transparent hole.
  for (int y = 0; y < 7; ++y)
    for (int x = 32; x < 75; ++x) ASSERT_NE(ScreenAt(x, y), 0) << "paddle pixel " << x << "," << y;
}

// The loader leaves out the last column and row: one more of each fills the whole screen, with
// no black strip at the right or the bottom.
TEST_F(PicturesTest, BackgroundCoversTheWholeScreen) {
  pcx::DrawPcx("6pozadie.pcx", 0, 0);
  const tools::IndexedPicture background = art::DrawBackground();
  ASSERT_EQ(background.width, 321);
  ASSERT_EQ(background.height, 201);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(ScreenAt(x, y), background.pixels[x + background.width * y]) << x << "," << y;
}

TEST_F(PicturesTest, PaddleStandsOutFromAQuietStrip) {
  const platform::Palette palette = LoadPalette();
  pcx::DrawPcx("6pozadie.pcx", 0, 0);
  // Luma runs from 0 to 63, so 64 and -1 lie outside it and the first pixel replaces both.
  double stripMin = 64, stripMax = -1, stripSum = 0;
  int stripCount = 0;
  for (int y = 190; y <= 196; ++y) {
    for (int x = 8; x <= 309; ++x) {
      const double l = Luma(palette, ScreenAt(x, y));
      stripMin = std::min(stripMin, l);
      stripMax = std::max(stripMax, l);
      stripSum += l;
      ++stripCount;
    }
  }
  // The strip's figures are complete by now, so the sheet may be drawn over the same screen.
  pcx::DrawPcx("6picts.pcx", 0, 0);
  double paddleMin = 64, paddleSum = 0;
  for (int y = 0; y < 7; ++y) {
    for (int x = 32; x < 75; ++x) {
      const double l = Luma(palette, ScreenAt(x, y));
      paddleMin = std::min(paddleMin, l);
      paddleSum += l;
    }
  }
  EXPECT_LE(stripMax - stripMin, 4.0) << "the paddle's strip is busy";
  // Compares the paddle's darkest pixel with the strip's brightest, a stricter demand than the
  // difference of the averages below, which covers 43 * 7 = 301 paddle pixels.
  EXPECT_GT(paddleMin, stripMax) << "a paddle pixel is as dark as the strip under it";
  EXPECT_GE(paddleSum / (43 * 7) - stripSum / stripCount, 20.0);
}

TEST(MakePictures, WritesTheSameBytesOnEveryRunAsTheBuildHas) {
  const fs::path first = FreshFolder("first");
  // None of these nested folders exists yet, and one has a space in its name, so the generator
  // must create the whole path and take it as one argument.
  const fs::path second = FreshFolder("second") / "made" / "on demand";
  ASSERT_EQ(RunGenerator({first.string()}), 0);
  ASSERT_EQ(RunGenerator({second.string()}), 0);
  const tools::RgbPalette palette = art::GamePalette();
  const struct {
    const char* name;
    Bytes drawn;
  } files[] = {{"6picts.pcx", tools::EncodePcx(art::DrawSpriteSheet(), palette)},
               {"6pozadie.pcx", tools::EncodePcx(art::DrawBackground(), palette)}};
  // Each file must match the second run, the same art encoded in-process, and the copy in the
  // build's data folder. The check for emptiness comes first because two missing files would
  // compare as equal.
  for (const auto& f : files) {
    const Bytes bytes = ReadFile(first / f.name);
    EXPECT_FALSE(bytes.empty()) << f.name;
    EXPECT_EQ(bytes, ReadFile(second / f.name)) << f.name;
    EXPECT_EQ(bytes, f.drawn) << f.name;
    EXPECT_EQ(bytes, ReadFile(fs::path(BOUNCE_DATA_DIR) / f.name)) << f.name << " in the build";
  }
  fs::remove_all(first);
  // Climbs two levels, from "on demand" past "made", to the folder that FreshFolder named.
  fs::remove_all(second.parent_path().parent_path());
}

TEST(MakePictures, PreviewIsAPng) {
  const fs::path folder = FreshFolder("preview");
  ASSERT_EQ(RunGenerator({folder.string(), "--preview", (folder / "look.png").string()}), 0);
  const Bytes png = ReadFile(folder / "look.png");
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Stops here if the file is too short, since std::equal below would read past its end.
  ASSERT_GE(png.size(), signature.size());
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
  fs::remove_all(folder);
}

TEST(MakePictures, RefusesBadCommandLinesAndUnwritableFolders) {
  const fs::path folder = FreshFolder("refuse");
  // Unlike in the other tests the folder must exist beforehand, because a plain file is put into
  // it to stand in the way of a folder.
  fs::create_directories(folder);
  std::ofstream(folder / "plain-file") << "x";
  // Status 2 answers a command line that makes no sense, status 1 a path that cannot be written: a
  // folder below a plain file, or a preview in a folder that does not exist.
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
  } cases[] = {
      {{}, 2},
      {{"--preview"}, 2},
      {{folder.string(), "--preview"}, 2},
      {{folder.string(), "--colour"}, 2},
      {{folder.string(), folder.string()}, 2},
      {{(folder / "plain-file" / "below").string()}, 1},
      {{folder.string(), "--preview", (folder / "none" / "p.png").string()}, 1},
  };
  for (const auto& c : cases) {
    std::string words;
    for (const auto& w : c.arguments) words += " " + w;
    EXPECT_EQ(RunGenerator(c.arguments), c.exitCode) << words;
  }
  fs::remove_all(folder);
}

}  // namespace
