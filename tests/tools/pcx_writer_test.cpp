/*
 * Checks the PCX writer from both ends. Single rows go through the run-length encoder and are
 * compared with packets written out by hand; whole pictures go through the file encoder, whose
 * header, palette trailer and picture data are then checked separately. The picture data is
 * decoded by a small strict reader kept here, so the writer is not judged by a reader that shares
 * its mistakes.
 */
#include "tools/pcx_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The parentheses matter: with braces, Bytes{count, value} would be a list of two bytes.
Bytes Repeat(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// One row of pixels and the exact bytes it must encode to; the name becomes part of the test's
// name, so it may hold only letters, digits and underscores.
struct RowCase {
  std::string name;
  Bytes row;
  Bytes packets;
};

class EncodeRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(EncodeRowTest, GivesThesePackets) {
  const RowCase& c = GetParam();
  Bytes out;
  tools::EncodePcxRow(c.row.data(), static_cast<std::uint16_t>(c.row.size()), out);
  EXPECT_EQ(out, c.packets);
}

// A run is written as 0xC0 plus its length, then the value, so four 7s become 0xC4, 7. Six bits
// hold the length, hence the limit of 63: of 64 sevens, 63 go into 0xFF, 7 and the last stands
// alone. A lone value from 0xC0 up must still be written as a run of one, or it would be read as a
// count.
INSTANTIATE_TEST_SUITE_P(
    Rows, EncodeRowTest,
    ::testing::Values(
        RowCase{"LowBytesStandForThemselves", {1, 2, 0xBF, 0}, {1, 2, 0xBF, 0}},
        RowCase{"RepeatsBecomeOneRun", {7, 7, 7, 7, 9, 9}, {0xC4, 7, 0xC2, 9}},
        RowCase{"RunOf63IsTheLongest", Repeat(64, 7), {0xFF, 7, 7}},
        RowCase{"LongRunsSplitInto63s", Repeat(130, 0x20), {0xFF, 0x20, 0xFF, 0x20, 0xC4, 0x20}},
        RowCase{"LoneC0hIsARunOfOne", {0xC0, 1}, {0xC1, 0xC0, 1}},
        RowCase{"LoneFFhIsARunOfOne", {3, 0xFF}, {3, 0xC1, 0xFF}},
        RowCase{"HighBytesRunLikeAnyOther",
                Join({Repeat(63, 0xC0), {0xC0, 0xFE}}),
                {0xFF, 0xC0, 0xC1, 0xC0, 0xC1, 0xFE}}),
    [](const auto& test) { return test.param.name; });

// Words are stored low byte first: 0x3F, 0x01 reads as 0x3F + 0x100 = 319.
std::uint16_t Word(const Bytes& file, std::size_t at) {
  return static_cast<std::uint16_t>(file[at] | (file[at + 1] << 8));
}

// Reads the packets back one row at a time and fails on anything a strict reader would
// refuse: a run that crosses a row, an empty run, a count byte standing where a pixel belongs.
Bytes DecodeRows(const Bytes& file, std::uint16_t bytesPerLine, std::uint16_t rows) {
  Bytes pixels;
  std::size_t at = tools::kPcxHeaderBytes;
  // Picture data must end exactly where the trailer begins; the check after the loop relies on
  // this.
  const std::size_t end = file.size() - tools::kPcxTrailerBytes;
  for (std::uint16_t y = 0; y < rows; ++y) {
    std::size_t column = 0;
    while (column < bytesPerLine) {
      EXPECT_LT(at, end) << "picture data ends in row " << y;
      // The expectation above only records the failure, so this return is what keeps the loop from
      // reading on into the trailer.
      if (at >= end) return pixels;
      std::size_t run = 1;
      std::uint8_t value = file[at++];
      // Both top bits set mark a count, with the length in the low six bits: 0xC4 means that the
      // next byte is repeated four times.
      if (value >= 0xC0) {
        run = value & 0x3F;
        EXPECT_GT(run, 0u) << "empty run in row " << y;
        value = file[at++];
      }
      EXPECT_LE(column + run, bytesPerLine) << "run crosses the end of row " << y;
      pixels.insert(pixels.end(), run, value);
      column += run;
    }
  }
  EXPECT_EQ(at, end) << "bytes left between the picture data and the trailer";
  return pixels;
}

// A stored line has an even number of bytes, so bytesPerLine is the width rounded up: 43 pixels
// take 44 bytes, 200 take 200.
struct PictureCase {
  std::uint16_t width;
  std::uint16_t height;
  std::uint16_t bytesPerLine;
};

class EncodePcxTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(EncodePcxTest, WritesA256ColourVersion5File) {
  const PictureCase& c = GetParam();
  tools::IndexedPicture picture{c.width, c.height, {}};
  // Runs of 5, colours from the whole byte range, and a row of one high colour.
  for (std::uint16_t y = 0; y < c.height; ++y)
    for (std::uint16_t x = 0; x < c.width; ++x)
      picture.pixels.push_back(static_cast<std::uint8_t>(y == 1 ? 0xFF : (x / 5) * 37 + y * 11));
  // The values wrap at 256, so entry 37 is 259 - 256 = 3. Neighbouring entries differ, which makes
  // a shifted or reordered palette show up.
  tools::RgbPalette palette;
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 7);

  const Bytes file = tools::EncodePcx(picture, palette);
  ASSERT_GE(file.size(), tools::kPcxHeaderBytes + tools::kPcxTrailerBytes);

  EXPECT_EQ(file[0], 10);  // Manufacturer
  EXPECT_EQ(file[1], 5);   // Version
  EXPECT_EQ(file[2], 1);   // Encoding
  EXPECT_EQ(file[3], 8);   // BitsPerPixel
  EXPECT_EQ(Word(file, 4), 0);
  EXPECT_EQ(Word(file, 6), 0);
  // The header holds the last column and row, not the size: a width of 320 is stored as 319.
  EXPECT_EQ(Word(file, 8), c.width - 1);
  EXPECT_EQ(Word(file, 10), c.height - 1);
  EXPECT_GT(Word(file, 12), 0);
  EXPECT_GT(Word(file, 14), 0);
  EXPECT_EQ(file[64], 0);
  EXPECT_EQ(file[65], 1);  // NPlanes
  EXPECT_EQ(Word(file, 66), c.bytesPerLine);
  EXPECT_EQ(Word(file, 66) % 2, 0);

  // The trailer is found by counting back from the end of the file, since the length of the packed
  // data before it varies. Its marker byte comes first and the palette follows at once.
  const std::size_t trailer = file.size() - tools::kPcxTrailerBytes;
  EXPECT_EQ(file[trailer], tools::kPcxPaletteMarker);
  EXPECT_TRUE(std::equal(palette.begin(), palette.end(), file.begin() + trailer + 1));

  // The decoded lines include their padding, so each expected row is filled up with zeros: a
  // 3-pixel row gets one, a 320-pixel row none.
  Bytes expected;
  for (std::uint16_t y = 0; y < c.height; ++y) {
    const auto first = picture.pixels.begin() + y * c.width;
    expected.insert(expected.end(), first, first + c.width);
    expected.resize(expected.size() + (c.bytesPerLine - c.width), 0);
  }
  EXPECT_EQ(DecodeRows(file, c.bytesPerLine, c.height), expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EncodePcxTest,
                         ::testing::Values(PictureCase{1, 1, 2}, PictureCase{3, 2, 4},
                                           PictureCase{4, 3, 4}, PictureCase{43, 7, 44},
                                           PictureCase{200, 2, 200}, PictureCase{320, 200, 320}),
                         [](const auto& test) {
                           return std::to_string(test.param.width) + "x" +
                                  std::to_string(test.param.height);
                         });

}  // namespace
