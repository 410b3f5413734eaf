// LoadPcxPalette: the trailer found by position, the conversion to 6 bits, and the registers.

#include <gtest/gtest.h>

#include <string>

#include "pcx/pcx.h"
#include "tests/pcx/pcx_rig.h"

namespace pcx_test {
namespace {

// Trailer byte j (after the marker) holds j modulo 256, so every value 0 to 255 appears.
std::array<std::uint8_t, 768> Ramp() {
  std::array<std::uint8_t, 768> rgb{};
  // The 768 bytes wrap twice: byte 256 holds 0 again, and byte 767 holds 767 - 512 = 255.
  for (std::size_t j = 0; j < rgb.size(); ++j) rgb[j] = static_cast<std::uint8_t>(j % 256);
  return rgb;
}

// GoogleTest builds a new fixture object for each test, so every case starts from the rig's fill
// values and start registers.
class PaletteTest : public ::testing::Test {
 protected:
  // Goes through Rig::Run, so a program end inside the loader comes back as `ended` instead of an
  // exception. Tests assert on `ended` first, because after a refusal the palette may still hold
  // its fill value.
  Outcome Load(const Bytes& file, bool apply) {
    files.Put("pal.pcx", file);
    return rig.Run([&] { pcx::LoadPcxPalette("pal.pcx", apply, rig.palette); });
  }

  // Must stay declared before `rig`: members are initialised in declaration order, and the rig's
  // constructor takes a reference to this file system.
  platform::MemoryFileSystem files;
  Rig rig{files};
};

struct Conversion {
  // An index from 0 to 767. From 256 on, the trailer value is the index modulo 256.
  std::size_t paletteByte;  // also the trailer value there
  std::uint8_t expected;
};

// GoogleTest finds this by argument-dependent lookup. The cast to int makes the value print as a
// number and not as a character.
void PrintTo(const Conversion& c, std::ostream* out) {
  *out << "byte " << c.paletteByte << " to " << int(c.expected);
}

class ConversionTest : public PaletteTest, public ::testing::WithParamInterface<Conversion> {};

// Eight bits become six by dividing by 4 and rounding down: 127 gives 31, 128 gives 32, and 252 to
// 255 all give 63.
TEST_P(ConversionTest, DropsTheTwoLowBits) {
  ASSERT_FALSE(Load(PcxFile(TestPicture(8, 3), Trailer(Ramp())), false).ended);
  EXPECT_EQ(rig.palette[GetParam().paletteByte], GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ConversionTest,
                         ::testing::Values(Conversion{0, 0}, Conversion{1, 0}, Conversion{2, 0},
                                           Conversion{3, 0}, Conversion{4, 1}, Conversion{127, 31},
                                           Conversion{128, 32}, Conversion{251, 62},
                                           Conversion{252, 63}, Conversion{253, 63},
                                           Conversion{254, 63}, Conversion{255, 63},
                                           Conversion{256, 0}, Conversion{767, 63}),
                         [](const auto& test) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique within the suite, for example Byte4Is1.
                           return "Byte" + std::to_string(test.param.paletteByte) + "Is" +
                                  std::to_string(test.param.expected);
                         });

TEST_F(PaletteTest, EveryEntryComesFromItsTrailerTriple) {
  // Red rises, green falls and blue climbs in steps of four, so swapped channels or shifted
  // entries show. Entry 100 is 100, 155, 144 in the trailer and must load as 25, 38, 36.
  std::array<std::uint8_t, 768> rgb{};
  for (int i = 0; i < 256; ++i) {
    rgb[3 * i] = static_cast<std::uint8_t>(i);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
    rgb[3 * i + 2] = static_cast<std::uint8_t>((i * 4) & 0xFF);
  }
  ASSERT_FALSE(Load(PcxFile(TestPicture(8, 3), Trailer(rgb)), false).ended);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(rig.palette[3 * i], i / 4) << "red of entry " << i;
    EXPECT_EQ(rig.palette[3 * i + 1], (255 - i) / 4) << "green of entry " << i;
    EXPECT_EQ(rig.palette[3 * i + 2], ((i * 4) & 0xFF) / 4) << "blue of entry " << i;
  }
}

class MarkerTest : public PaletteTest, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(MarkerTest, MarkerByteIsNotTested) {
  ASSERT_FALSE(Load(PcxFile(TestPicture(8, 3), Trailer(Ramp(), GetParam())), false).ended);
  // Both expected values differ from the fill 7Fh, so they also prove that the palette was
  // written.
  EXPECT_EQ(rig.palette[0], 0);
  EXPECT_EQ(rig.palette[767], 63);
}

INSTANTIATE_TEST_SUITE_P(Markers, MarkerTest, ::testing::Values(12, 0, 0xFF),
                         [](const auto& test) { return "Marker" + std::to_string(test.param); });

TEST_F(PaletteTest, TrailerIsTheLast769BytesWhateverComesBefore) {
  // Picture data that is cut short, then junk: the trailer is still found by position.
  const Bytes junk(1000, 0xFC);
  // The header announces 200 rows of 320 bytes, but only 1000 bytes follow. The file is 128 + 1000
  // + 769 = 1897 bytes long, so the marker lies at offset 1128.
  Bytes file = Concat({Header({.yMax = 199, .bytesPerLine = 320}), junk, Trailer(Ramp())});
  ASSERT_FALSE(Load(file, false).ended);
  EXPECT_EQ(rig.palette[1], 0);
  EXPECT_EQ(rig.palette[128], 32);
  EXPECT_EQ(rig.palette[767], 63);
}

TEST_F(PaletteTest, FileOfExactly769BytesTakesItsPaletteFromTheHeaderOn) {
  // The trailer overlaps the header: the marker is the manufacturer byte 10, and entry 0 is
  // version 5, encoding 1 and 8 bits per pixel.
  Bytes file = Header({.yMax = 1, .bytesPerLine = 4});
  // Pads the 128 header bytes up to 769, which puts the start of the trailer at offset 0.
  file.resize(769, 0x80);
  ASSERT_FALSE(Load(file, false).ended);
  EXPECT_EQ(rig.palette[0], 5 / 4);
  EXPECT_EQ(rig.palette[1], 1 / 4);
  EXPECT_EQ(rig.palette[2], 8 / 4);
  EXPECT_EQ(rig.palette[767], 0x80 / 4);
}

TEST_F(PaletteTest, WithoutApplyTheRegistersStayAsTheyWere) {
  ASSERT_FALSE(Load(PcxFile(TestPicture(8, 3), Trailer(Ramp())), false).ended);
  EXPECT_EQ(rig.Registers(), Rig::StartRegisters());
}

TEST_F(PaletteTest, WithApplyEveryRegisterHoldsThePalette) {
  ASSERT_FALSE(Load(PcxFile(TestPicture(8, 3), Trailer(Ramp())), true).ended);
  for (int i = 0; i < 256; ++i) {
    const platform::VgaDac::Rgb expected{rig.palette[3 * i], rig.palette[3 * i + 1],
                                         rig.palette[3 * i + 2]};
    EXPECT_EQ(rig.Registers()[i], expected) << "register " << i;
  }
  // The loop compares the registers only with the loaded palette; this line ties them to fixed
  // numbers. The last trailer bytes are 253, 254 and 255, which all become 63.
  EXPECT_EQ(rig.Registers()[255], (platform::VgaDac::Rgb{63, 63, 63}));
}

TEST_F(PaletteTest, LeavesTheScreenAlone) {
  ASSERT_FALSE(Load(PcxFile(TestPicture(8, 3), Trailer(Ramp())), true).ended);
  const std::vector<std::uint8_t> window = rig.WindowBytes();
  EXPECT_EQ(std::count(window.begin(), window.end(), Rig::kBackground), 65536);
}

}  // namespace
}  // namespace pcx_test
