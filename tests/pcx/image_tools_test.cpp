// PCX files written by common image tools decode to the pixels that the tool itself reads back
// from them, within the columns and rows the loader draws.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "pcx/pcx.h"
#include "platform/dos/file_system.h"
#include "support/run_command.h"
#include "tests/pcx/pcx_rig.h"

namespace pcx_test {
namespace {

namespace fs = std::filesystem;

// Whether the program is there and succeeds.
bool Runs(const std::vector<std::string>& argv) {
  // A std::runtime_error from RunCommand gives the same answer as a nonzero exit status, so
  // callers can probe for a tool without handling exceptions themselves.
  try {
    return test_support::RunCommand(argv).status == 0;
  } catch (const std::runtime_error&) {
    return false;
  }
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a 16-bit value stored low byte first: the bytes 40h 01h give 0x0140, which is 320. Nothing
// checks `at` against the file size, so the caller has to; DrawnArea asserts the size before its
// first call.
std::uint16_t Word(const Bytes& file, std::size_t at) {
  return static_cast<std::uint16_t>(file[at] | file[at + 1] << 8);
}

// A Python with Pillow: the one on the path may be a private interpreter without Debian's
// packages.
std::string PythonWithPillow() {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    if (Runs({python, "-c", "from PIL import Image"})) return python;
  }
  // The empty string means that no candidate could import Pillow; PillowTest fails on it with an
  // install hint.
  return "";
}

// An indexed picture with flat stretches and busy detail, saved as PCX by Pillow, then read
// back by Pillow: the colour index of every pixel, row by row.
constexpr const char* kPillowScript = R"(
import sys
from PIL import Image
pcx, raw, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
im = Image.new('P', (w, h))
im.putpalette([(i * 37 + 11) % 256 for i in range(768)])
im.putdata([(y * 3) % 256 if x < w // 3 else (x * 5 + y * 11 + (x * y) % 7) % 256
            for y in range(h) for x in range(w)])
im.save(pcx)
back = Image.open(pcx)
assert back.mode == 'P', back.mode
open(raw, 'wb').write(back.tobytes())
)";

// What one load leaves behind, held by value because the Rig it came from is gone when
// DecodeWithLoader returns. The file bytes stay alongside so that a test can look up the header
// fields and the stored palette.
struct Decoded {
  Bytes file;
  std::vector<std::uint8_t> window;
  platform::Palette palette;
};

// Loads the palette and draws the picture at (0, 0) in a single run, so a pixel (x, y) of the
// picture is found at window offset x + 320 * y.
Decoded DecodeWithLoader(const fs::path& dir, const std::string& name) {
  const Bytes file = ReadFile(dir / name);
  platform::MemoryFileSystem files;
  files.Put(name, file);
  Rig rig(files);
  const Outcome outcome = rig.Run([&] {
    pcx::LoadPcxPalette(name, false, rig.palette);
    pcx::DrawPcx(name, 0, 0);
  });
  // EXPECT and not ASSERT: a fatal assertion needs a function returning void, and this one returns
  // its result even after a failure.
  EXPECT_FALSE(outcome.ended) << outcome.console;
  return {file, rig.WindowBytes(), rig.palette};
}

// The part of the picture that the loader draws: BytesPerLine - 1 columns, YMax rows.
void DrawnArea(const Bytes& file, int width, int height, int& columns, int& rows) {
  // A failed ASSERT leaves only this helper, not the test. The callers set both outputs to 0
  // beforehand, so after a failure their loops compare no pixels.
  ASSERT_GE(file.size(), 128u + 769u);
  ASSERT_EQ(file[3], 8) << "the tool did not write 8 bits per pixel";
  ASSERT_EQ(file[65], 1) << "the tool did not write a single plane";
  // The header's line length may include padding. At width 61, a BytesPerLine of 62 gives min(61,
  // 61) = 61 columns, while 61 gives 60. The min keeps padding bytes out of the comparison, since
  // the tool's output has no pixel for them.
  columns = std::min(width, Word(file, 66) - 1);
  rows = std::min(height, static_cast<int>(Word(file, 10)));
  ASSERT_GT(columns, 0);
  ASSERT_GT(rows, 0);
}

struct Size {
  int width;
  int height;
};

void PrintTo(const Size& size, std::ostream* out) { *out << size.width << "x" << size.height; }

// Test names may hold only letters, digits and underscores, so a size becomes a name such as
// 61x37.
std::string SizeName(const ::testing::TestParamInfo<Size>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class ImageMagickTest : public ::testing::TestWithParam<Size> {};

TEST_P(ImageMagickTest, DecodesToTheColoursConvertReads) {
  ASSERT_TRUE(Runs({"convert", "-version"}))
      << "ImageMagick's convert is not installed: apt-get install imagemagick (make deps)";
  const auto [width, height] = GetParam();
  TempDir dir;
  const fs::path pcxPath = dir.Dir() / "im.pcx";
  const fs::path rgbPath = dir.Dir() / "im.rgb";
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // The fixed seed keeps the random plasma picture repeatable, and the PCX: prefix sets the output
  // format. Limiting the colours and asking for a palette type aims at an indexed file; DrawnArea
  // checks that it came out as 8 bits in one plane.
  ASSERT_TRUE(Runs({"convert", "-seed", "7", "-size", size, "plasma:fractal", "+dither", "-colors",
                    "230", "-type", "Palette", "PCX:" + pcxPath.string()}));
  // The reference is read back from the PCX file itself and not from the plasma source, so the
  // colour reduction during writing cannot cause a mismatch.
  ASSERT_TRUE(Runs({"convert", pcxPath.string(), "-depth", "8", "rgb:" + rgbPath.string()}));
  const Bytes rgb = ReadFile(rgbPath);
  ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width) * height * 3);

  const Decoded decoded = DecodeWithLoader(dir.Dir(), "im.pcx");
  int columns = 0;
  int rows = 0;
  DrawnArea(decoded.file, width, height, columns, rows);
  const std::size_t trailer = decoded.file.size() - 768;
  int mismatches = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const std::uint8_t index = decoded.window[x + 320 * y];
      for (int c = 0; c < 3; ++c) {
        const std::uint8_t tool = rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c];
        // Compares colours, as the reference holds no indices. The decoded index must select the
        // tool's colour in the file's palette, and the loaded palette must hold a quarter of it:
        // 255 becomes 63. The index is promoted to int, so 3 * 255 + 2 = 767 does not wrap.
        const bool same = decoded.file[trailer + 3 * index + c] == tool &&
                          decoded.palette[3 * index + c] == tool / 4;
        // The count rises only on a mismatch, and only the first five are printed; the final check
        // still covers all of them.
        if (!same && ++mismatches <= 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") component " << c << ": index "
                        << int(index) << ", convert reads " << int(tool);
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImageMagickTest, ::testing::Values(Size{61, 37}, Size{320, 200}),
                         SizeName);

class PillowTest : public ::testing::TestWithParam<Size> {};

TEST_P(PillowTest, DecodesToTheIndicesPillowReads) {
  const std::string python = PythonWithPillow();
  ASSERT_FALSE(python.empty())
      << "no python3 with Pillow found: apt-get install python3-pil (make deps)";
  const auto [width, height] = GetParam();
  TempDir dir;
  // The stream that writes the script is a temporary, closed at the end of its statement, so the
  // whole script is written before Python starts.
  const fs::path script = dir.Dir() / "pcx.py";
  { std::ofstream(script) << kPillowScript; }
  const fs::path pcxPath = dir.Dir() / "pil.pcx";
  const fs::path rawPath = dir.Dir() / "pil.raw";
  ASSERT_TRUE(Runs({python, script.string(), pcxPath.string(), rawPath.string(),
                    std::to_string(width), std::to_string(height)}));
  const Bytes indices = ReadFile(rawPath);
  // One byte per pixel without line padding, which is why the lookup below steps by `width` and
  // not by the header's BytesPerLine.
  ASSERT_EQ(indices.size(), static_cast<std::size_t>(width) * height);

  const Decoded decoded = DecodeWithLoader(dir.Dir(), "pil.pcx");
  int columns = 0;
  int rows = 0;
  DrawnArea(decoded.file, width, height, columns, rows);
  int mismatches = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const std::uint8_t ours = decoded.window[x + 320 * y];
      const std::uint8_t tool = indices[static_cast<std::size_t>(y) * width + x];
      if (ours != tool && ++mismatches <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << int(ours) << ", Pillow reads "
                      << int(tool);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // This formula must stay in step with putpalette in kPillowScript. Entry 7 is (259 + 11) % 256 =
  // 14 in the file and 14 / 4 = 3 once loaded. All 768 bytes are checked, whether or not a pixel
  // uses them.
  for (int i = 0; i < 768; ++i) {
    EXPECT_EQ(decoded.palette[i], ((i * 37 + 11) % 256) / 4) << "palette byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PillowTest, ::testing::Values(Size{61, 37}, Size{320, 200}),
                         SizeName);

}  // namespace
}  // namespace pcx_test
