// The packet decoder: what lands where in the display window, and what is left alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcx/pcx.h"
#include "tests/pcx/pcx_rig.h"

namespace pcx_test {
namespace {

constexpr std::uint8_t kBg = Rig::kBackground;

class DecodeTest : public ::testing::Test {
 protected:
  void Draw(const Bytes& file, std::int16_t x = 0, std::int16_t y = 0) {
    files.Put("pic.pcx", file);
    const Outcome outcome = rig.Run([&] { pcx::DrawPcx("pic.pcx", x, y); });
    ASSERT_FALSE(outcome.ended) << outcome.console;
  }
  // `width` bytes of the window from (x, y).
  std::vector<std::uint8_t> Row(int x, int y, int width) {
    const std::uint8_t* at = rig.Window() + x + 320 * y;
    return {at, at + width};
  }
  // Header, the packets as given, then a black trailer.
  static Bytes Raw(std::uint16_t bytesPerLine, std::uint16_t yMax, const Bytes& packets) {
    return Concat({Header({.yMax = yMax, .bytesPerLine = bytesPerLine}), packets, Trailer()});
  }

  platform::MemoryFileSystem files;
  Rig rig{files};
};

TEST_F(DecodeTest, DrawsAllButTheLastColumnAndTheLastRow) {
  // Three rows of four: 1 2 3 4 / 5 5 5 5 / 6 7 8 9.
  Draw(Raw(4, 2, {1, 2, 3, 4, 0xC4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(Row(0, 0, 5), (std::vector<std::uint8_t>{1, 2, 3, kBg, kBg}));
  EXPECT_EQ(Row(0, 1, 5), (std::vector<std::uint8_t>{5, 5, 5, kBg, kBg}));
  EXPECT_EQ(Row(0, 2, 5), (std::vector<std::uint8_t>(5, kBg)));
}

TEST_F(DecodeTest, EmptyRunConsumesBothBytesAndDrawsNothing) {
  // C0h 07h and C0h FFh are empty runs: neither 07h nor FFh may become a pixel or a count.
  Draw(Raw(5, 1, {0xC0, 0x07, 1, 0xC0, 0xFF, 2, 3, 4, 0}));
  EXPECT_EQ(Row(0, 0, 5), (std::vector<std::uint8_t>{1, 2, 3, 4, kBg}));
}

TEST_F(DecodeTest, RunPastTheRowEndGoesOnAtColumnZero) {
  // Rows of six; a run of five starts at column 4, two before the end of row 0.
  Draw(Raw(6, 2, {1, 2, 3, 4, 0xC5, 9, 10, 11, 12}));
  EXPECT_EQ(Row(0, 0, 6), (std::vector<std::uint8_t>{1, 2, 3, 4, 9, kBg}));
  EXPECT_EQ(Row(0, 1, 6), (std::vector<std::uint8_t>{9, 9, 9, 10, 11, kBg}));
}

struct Packet {
  std::string label;
  Bytes bytes;
  std::vector<std::uint8_t> pixels;
};

void PrintTo(const Packet& row, std::ostream* out) { *out << row.label; }

class PacketTest : public DecodeTest, public ::testing::WithParamInterface<Packet> {};

TEST_P(PacketTest, DecodesToItsPixels) {
  // Rows of 70, so that a run of 63 fits and the filler after it shows where it ended.
  constexpr std::uint8_t kFiller = 0x01;
  Bytes packets = GetParam().bytes;
  packets.insert(packets.end(), 140, kFiller);
  Draw(Raw(70, 1, packets));
  std::vector<std::uint8_t> expected = GetParam().pixels;
  expected.push_back(kFiller);
  EXPECT_EQ(Row(0, 0, static_cast<int>(expected.size())), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, PacketTest,
    ::testing::Values(Packet{"ByteBelowC0IsOnePixel", {0xBF}, {0xBF}},
                      Packet{"C1IsOnePixelOfTheNextByte", {0xC1, 0xC0}, {0xC0}},
                      Packet{"ByteFromC0UpIsACount", {0xC3, 0xC3}, {0xC3, 0xC3, 0xC3}},
                      Packet{"ColourByteBelowC0AfterACount", {0xC2, 0x05}, {0x05, 0x05}},
                      Packet{"FFIsARunOf63", {0xFF, 0x03}, std::vector<std::uint8_t>(63, 0x03)},
                      Packet{"FFAsColourOfARun", {0xC2, 0xFF}, {0xFF, 0xFF}},
                      Packet{"EmptyRunThenLiteral", {0xC0, 0xC5, 0x09}, {0x09}}),
    [](const auto& test) { return test.param.label; });

struct Extent {
  std::string label;
  std::uint16_t bytesPerLine;
  std::uint16_t yMax;
  int drawnColumns;
  int drawnRows;
};

void PrintTo(const Extent& row, std::ostream* out) { *out << row.label; }

class ExtentTest : public DecodeTest, public ::testing::WithParamInterface<Extent> {};

TEST_P(ExtentTest, DrawsBytesPerLineLessOneColumnsAndYMaxRows) {
  const Extent& e = GetParam();
  const Picture picture = TestPicture(e.bytesPerLine, static_cast<std::uint16_t>(e.yMax + 1));
  Draw(PcxFile(picture));
  EXPECT_EQ(rig.WindowBytes(), WindowAfterDraw(picture, e.drawnColumns, e.drawnRows, 0, 0, kBg));
}

INSTANTIATE_TEST_SUITE_P(Extents, ExtentTest,
                         ::testing::Values(Extent{"YMax0DrawsNothing", 40, 0, 0, 0},
                                           Extent{"BytesPerLine1DrawsNothing", 1, 30, 0, 0},
                                           Extent{"TwoByTwoDrawsOnePixel", 2, 1, 1, 1},
                                           Extent{"OddWidth", 33, 9, 32, 9},
                                           Extent{"FullScreen", 320, 199, 319, 199}),
                         [](const auto& test) { return test.param.label; });

TEST_F(DecodeTest, FullScreenPictureLeavesColumn319AndRow199) {
  const Picture picture = TestPicture(320, 200);
  Draw(PcxFile(picture));
  EXPECT_EQ(rig.Window()[318], picture.At(318, 0));
  EXPECT_EQ(rig.Window()[319], kBg);
  EXPECT_EQ(rig.Window()[319 + 320 * 198], kBg);
  EXPECT_EQ(rig.Window()[5 + 320 * 198], picture.At(5, 198));
  EXPECT_EQ(Row(0, 199, 320), std::vector<std::uint8_t>(320, kBg));
}

TEST_F(DecodeTest, YMax65535DecodesNothing) {
  // YMax + 1 wraps to 0 in 16 bits; in wider arithmetic every row below 65535 would be drawn.
  Draw(Raw(8, 65535, Bytes(4000, 0x11)));
  const std::vector<std::uint8_t> window = rig.WindowBytes();
  EXPECT_EQ(std::count(window.begin(), window.end(), kBg), 65536);
}

struct Placement {
  std::string label;
  std::int16_t x;
  std::int16_t y;
  int pictureX;
  int pictureY;
  std::size_t windowOffset;
};

void PrintTo(const Placement& row, std::ostream* out) { *out << row.label; }

class PlacementTest : public DecodeTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(PlacementTest, PixelLandsAtItsOffsetUnclipped) {
  const Placement& p = GetParam();
  const Picture picture = TestPicture(320, 200);
  Draw(PcxFile(picture), p.x, p.y);
  EXPECT_EQ(rig.Window()[p.windowOffset], picture.At(p.pictureX, p.pictureY));
  EXPECT_EQ(rig.WindowBytes(), WindowAfterDraw(picture, 319, 199, p.x, p.y, kBg));
}

INSTANTIATE_TEST_SUITE_P(
    Placements, PlacementTest,
    ::testing::Values(Placement{"RightOfColumn319OnTheNextRow", 300, 0, 20, 0, 320},
                      Placement{"TopLeftAtPosition", 100, 10, 0, 0, 100 + 320 * 10},
                      Placement{"IntoTheHiddenPartOfTheWindow", 0, 2, 10, 198, 10 + 320 * 200},
                      Placement{"AboveTheTopWrapsToTheWindowEnd", 0, -1, 5, 0, 65536 - 320 + 5},
                      Placement{"LeftOfColumnZero", -1, 0, 0, 0, 65535},
                      Placement{"PastTheWindowEndWrapsToTheTop", 0, 200, 3, 5,
                                3 + 320 * 205 - 65536},
                      Placement{"ColumnSumWrapsIn16Bits", 32767, 0, 1, 0, 32768}),
    [](const auto& test) { return test.param.label; });

TEST_F(DecodeTest, ShortPictureDataGoesOnIntoTheTrailer) {
  // Four rows of four, but data for one row only: the marker and palette bytes become pixels.
  std::array<std::uint8_t, 768> rgb{};
  for (int i = 0; i < 8; ++i) rgb[i] = static_cast<std::uint8_t>(0x10 + i);
  Draw(Concat({Header({.yMax = 3, .bytesPerLine = 4}), {1, 2, 3, 4}, Trailer(rgb, 0x0C)}));
  EXPECT_EQ(Row(0, 0, 4), (std::vector<std::uint8_t>{1, 2, 3, kBg}));
  EXPECT_EQ(Row(0, 1, 4), (std::vector<std::uint8_t>{0x0C, 0x10, 0x11, kBg}));
  EXPECT_EQ(Row(0, 2, 4), (std::vector<std::uint8_t>{0x13, 0x14, 0x15, kBg}));
  EXPECT_EQ(Row(0, 3, 4), (std::vector<std::uint8_t>(4, kBg)));
}

TEST_F(DecodeTest, ShortRefillReusesTheOldBytesAndAnEmptyRefillStops) {
  // 4096 single-pixel packets fill the first block; the second refill gets the last ten
  // packets and the trailer, 779 bytes, and the rest of the buffer still holds the first
  // block. The third refill finds the end of the file and ends the decoding, far short of
  // the 151 rows of the header.
  constexpr int kWidth = 101;
  Bytes first(4096);
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>(i % 191);
  const Bytes last(10, 0xB0);
  std::array<std::uint8_t, 768> rgb{};
  rgb.fill(0x20);
  const Bytes trailer = Trailer(rgb);
  Draw(Concat({Header({.yMax = 150, .bytesPerLine = kWidth}), first, last, trailer}));

  Bytes stream = Concat({first, last, trailer});
  stream.insert(stream.end(), first.begin() + static_cast<long>(stream.size() - first.size()),
                first.end());
  ASSERT_EQ(stream.size(), 8192u);
  Picture decoded{kWidth, 151, Bytes(static_cast<std::size_t>(kWidth) * 151, kBg)};
  std::copy(stream.begin(), stream.end(), decoded.pixels.begin());
  EXPECT_EQ(rig.WindowBytes(), WindowAfterDraw(decoded, kWidth - 1, 150, 0, 0, kBg));
  EXPECT_EQ(Row(0, 8192 / kWidth + 1, 320), std::vector<std::uint8_t>(320, kBg));
}

TEST_F(DecodeTest, DataOfEmptyRunsOnlyStillEnds) {
  // Empty runs to the end of the file, trailer included, and in every byte a refill leaves
  // behind: no pixel ever arrives to move the position.
  Bytes packets;
  for (int i = 0; i < 5000; ++i) packets.insert(packets.end(), {0xC0, 0x00});
  std::array<std::uint8_t, 768> rgb{};
  rgb.fill(0xC0);
  files.Put("pic.pcx",
            Concat({Header({.yMax = 65534, .bytesPerLine = 320}), packets, Trailer(rgb, 0xC0)}));
  const Rig::ChildOutcome child = rig.RunInChild([] { pcx::DrawPcx("pic.pcx", 0, 0); }, false, 20);
  ASSERT_EQ(child.end, Rig::ChildEnd::kFinished) << "the decoder did not end";
  EXPECT_FALSE(child.outcome.ended) << child.outcome.console;
  const std::vector<std::uint8_t> window = rig.WindowBytes();
  EXPECT_EQ(std::count(window.begin(), window.end(), kBg), 65536);
}

struct Depth {
  std::uint8_t bitsPerPixel;
  std::uint8_t nPlanes;
};

void PrintTo(const Depth& d, std::ostream* out) {
  *out << int(d.bitsPerPixel) << " bits, " << int(d.nPlanes) << " planes";
}

class DepthTest : public DecodeTest, public ::testing::WithParamInterface<Depth> {};

TEST_P(DepthTest, OtherDepthsPassAndDecodeAsOneBytePerPixel) {
  const Picture picture = TestPicture(16, 6);
  Bytes file = PcxFile(picture);
  file[3] = GetParam().bitsPerPixel;
  file[65] = GetParam().nPlanes;
  Draw(file);
  EXPECT_EQ(rig.WindowBytes(), WindowAfterDraw(picture, 15, 5, 0, 0, kBg));
}

INSTANTIATE_TEST_SUITE_P(Depths, DepthTest,
                         ::testing::Values(Depth{8, 1}, Depth{4, 1}, Depth{8, 4}, Depth{2, 1},
                                           Depth{1, 3}, Depth{4, 4}),
                         [](const auto& test) {
                           return "Bits" + std::to_string(test.param.bitsPerPixel) + "Planes" +
                                  std::to_string(test.param.nPlanes);
                         });

TEST_F(DecodeTest, EachCallStartsWithAFreshBlock) {
  // The first picture stops early in its block; the second must not be fed its leftovers.
  const Picture big = TestPicture(200, 30);
  const Picture small = TestPicture(9, 3);
  files.Put("big.pcx", PcxFile(big));
  files.Put("small.pcx", PcxFile(small));
  ASSERT_FALSE(rig.Run([] { pcx::DrawPcx("big.pcx", 0, 0); }).ended);
  std::fill_n(rig.Window(), 65536, kBg);
  ASSERT_FALSE(rig.Run([] { pcx::DrawPcx("small.pcx", 0, 0); }).ended);
  EXPECT_EQ(rig.WindowBytes(), WindowAfterDraw(small, 8, 2, 0, 0, kBg));
}

TEST_F(DecodeTest, LeavesColourRegistersAlone) {
  Draw(PcxFile(TestPicture(64, 20)));
  EXPECT_EQ(rig.Registers(), Rig::StartRegisters());
}

}  // namespace
}  // namespace pcx_test
