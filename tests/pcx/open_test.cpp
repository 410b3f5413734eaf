// Files the loader refuses: each ends the program with its message and exit code 1, or with a
// run-time error, before any pixel, palette byte or colour register is written.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "pcx/pcx.h"
#include "platform/services.h"
#include "tests/pcx/pcx_rig.h"

namespace pcx_test {
namespace {

// A header that passes every header check, so a file built on it can fail only for its length.
Bytes ValidHeader() { return Header({.yMax = 1, .bytesPerLine = 4}); }

Bytes HeaderWith(std::uint8_t bitsPerPixel, std::uint8_t nPlanes) {
  return Header({.bitsPerPixel = bitsPerPixel, .nPlanes = nPlanes, .yMax = 1, .bytesPerLine = 4});
}

// Cuts or zero-fills to exactly `size` bytes: 127 takes the last byte off a 128-byte header, and
// 2000 leaves enough bytes behind it that length is not the reason for the refusal.
Bytes Sized(Bytes bytes, std::size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

// One refused file and its expected end. A row sets either `message` or `runTimeError`, and the
// other keeps its empty or zero value.
struct BadFile {
  std::string label;
  std::string name;
  std::optional<Bytes> bytes;  // none: there is no such file
  std::string message;         // the line FatalError writes; empty for a run-time error
  int runTimeError = 0;
};

void PrintTo(const BadFile& row, std::ostream* out) { *out << row.label; }

const std::vector<BadFile>& BadFiles() {
  // Rows with two faults fix the order of the checks: manufacturer before version, version before
  // colour depth. The 600-byte pair does the same for length: a two-colour header is still
  // reported as such, while a valid one goes on to the 769-byte trailer and ends with run-time
  // error 100. At 768 bytes the file is one byte too short for that trailer.
  static const std::vector<BadFile> rows = {
      {"MissingFile", "nothere.pcx", std::nullopt, "ERROR: File not found - nothere.pcx"},
      {"EmptyFile", "empty.pcx", Bytes{}, "ERROR: PCX-Header damaged!"},
      {"Header127Bytes", "short.pcx", Sized(ValidHeader(), 127), "ERROR: PCX-Header damaged!"},
      {"WrongManufacturerAndVersion", "maker.pcx",
       Sized(Header({.manufacturer = 11, .version = 3, .bytesPerLine = 4}), 2000),
       "ERROR: Inputfile is NOT a valid PCX-File!"},
      {"WrongVersion", "v3.pcx", Sized(Header({.version = 3, .bytesPerLine = 4}), 2000),
       "ERROR: Wrong PCX-Version!"},
      {"WrongVersionBefore24Bit", "v3rgb.pcx",
       Sized(Header({.version = 3, .bitsPerPixel = 8, .nPlanes = 3}), 2000),
       "ERROR: Wrong PCX-Version!"},
      {"TwentyFourBit", "rgb.pcx", Sized(HeaderWith(8, 3), 2000),
       "ERROR: 24-Bit images are NOT supported!"},
      {"SixteenColours", "ega.pcx", Sized(HeaderWith(1, 4), 2000),
       "ERROR: 16 color images are NOT supported!"},
      {"TwoColours", "mono.pcx", Sized(HeaderWith(1, 1), 2000),
       "ERROR: 2 color images are NOT supported!"},
      {"TwoColoursIn600Bytes", "mono600.pcx", Sized(HeaderWith(1, 1), 600),
       "ERROR: 2 color images are NOT supported!"},
      {"ValidHeaderIn600Bytes", "cut.pcx", Sized(ValidHeader(), 600), "", 100},
      {"ValidHeaderIn768Bytes", "cut768.pcx", Sized(ValidHeader(), 768), "", 100},
  };
  return rows;
}

class BadFileTest : public ::testing::TestWithParam<std::tuple<BadFile, Operation>> {};

TEST_P(BadFileTest, EndsWithItsReportAndWritesNothing) {
  const auto& [row, op] = GetParam();
  platform::MemoryFileSystem files;
  // An empty file is not a missing one: EmptyFile holds an optional with zero bytes and is stored,
  // while MissingFile holds none and is skipped.
  if (row.bytes) files.Put(row.name, *row.bytes);
  Rig rig(files);
  const Outcome outcome = rig.Run(Call(op, row.name, rig));
  // Stops here if the loader came back, because the report checks below only make sense for a
  // program that ended.
  ASSERT_TRUE(outcome.ended) << "the call returned";
  ExpectReport(outcome, row.message, row.runTimeError);
  ExpectNothingWritten(rig);
}

// Each row runs once per operation, twelve rows making 24 tests, since loading a palette and
// drawing must refuse a file in the same way.
INSTANTIATE_TEST_SUITE_P(Files, BadFileTest,
                         ::testing::Combine(::testing::ValuesIn(BadFiles()),
                                            ::testing::Values(Operation::kLoadPalette,
                                                              Operation::kDraw)),
                         [](const auto& test) {
                           return std::get<0>(test.param).label + "_" +
                                  OperationName(std::get<1>(test.param));
                         });

// A file system whose opens give a chosen DOS code, for the codes a disk rarely gives.
class RefusingFileSystem : public platform::FileSystem {
 public:
  explicit RefusingFileSystem(std::uint16_t code) : code_(code) {}
  // Leaves the file pointer untouched, so no test using this class ever gets an open file,
  // whatever the code.
  std::uint16_t Open(std::string_view, platform::DosAccess,
                     std::unique_ptr<platform::HostFile>&) override {
    return code_;
  }

 private:
  std::uint16_t code_;
};

// A DOS open code and the end it leads to, with `message` and `runTimeError` used as in BadFile.
struct OpenCode {
  std::string label;
  std::uint16_t code;
  std::string message;
  int runTimeError = 0;
};

void PrintTo(const OpenCode& row, std::ostream* out) { *out << row.label; }

class OpenCodeTest : public ::testing::TestWithParam<std::tuple<OpenCode, Operation>> {};

// Only the report for code 2 includes the file name. Codes 4 and 6 have no message of their own,
// so the run ends later, with run-time error 103.
TEST_P(OpenCodeTest, EachCodeGetsItsReport) {
  const auto& [row, op] = GetParam();
  RefusingFileSystem files(row.code);
  Rig rig(files);
  const Outcome outcome = rig.Run(Call(op, "6PICTS.PCX", rig));
  ASSERT_TRUE(outcome.ended);
  ExpectReport(outcome, row.message, row.runTimeError);
  ExpectNothingWritten(rig);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, OpenCodeTest,
    ::testing::Combine(
        ::testing::Values(
            OpenCode{"FileNotFound", 2, "ERROR: File not found - 6PICTS.PCX"},
            OpenCode{"PathNotFound", 3, "ERROR: Path not found!"},
            OpenCode{"AccessDenied", 5, "ERROR: Access denied - cannot open pcx-file!"},
            OpenCode{"NotEnoughMemory", 8, "ERROR: Not enough memory to open file!"},
            // Other codes are dropped, and the header read finds no open file.
            OpenCode{"TooManyOpenFiles", 4, "", 103}, OpenCode{"InvalidHandle", 6, "", 103}),
        ::testing::Values(Operation::kLoadPalette, Operation::kDraw)),
    [](const auto& test) {
      return std::get<0>(test.param).label + "_" + OperationName(std::get<1>(test.param));
    });

TEST(OpenTest, FullFileTableEndsWithFileNotOpenAfterAnAbortedCall) {
  platform::MemoryFileSystem files;
  // 100 bytes are fewer than the 128 of a header, which makes the first call abort after its open
  // has succeeded.
  files.Put("cut.pcx", Bytes(100, 10));
  files.Put("a.pcx", PcxFile(TestPicture(8, 4)));
  Rig rig(files);
  // The aborted call leaves its file open and its handle behind; the next call must not read
  // through that handle when its own open fails.
  ASSERT_EQ(rig.Run([] { pcx::DrawPcx("cut.pcx", 0, 0); }).console,
            Message("ERROR: PCX-Header damaged!"));
  // One less than the table holds, because the aborted call still occupies a slot. Together they
  // fill the table, so the open inside the next DrawPcx has no slot left, although a.pcx exists
  // and is valid.
  std::vector<platform::DosFile> hogs(platform::FileTable::kMaxOpen - 1);
  for (auto& hog : hogs) ASSERT_EQ(platform::DosOpen(hog, "a.pcx", platform::DosAccess::kRead), 0);

  const Outcome outcome = rig.Run([] { pcx::DrawPcx("a.pcx", 0, 0); });
  ASSERT_TRUE(outcome.ended);
  EXPECT_TRUE(IsRunTimeError(outcome.console, 103));
  EXPECT_EQ(outcome.exitCode, 103);
}

// "ERROR: File not found - " is 24 characters; the whole line is cut to 255.
class LongNameTest : public ::testing::TestWithParam<std::size_t> {};

// The sizes sit around the cut: 24 + 231 = 255 just fits, 230 leaves one character spare, and 232
// loses its last one. A name of 255 loses 24. The exit code must be the same whether or not the
// line was cut.
TEST_P(LongNameTest, NotFoundLineIsCutTo255Characters) {
  const std::string name(GetParam(), 'n');
  platform::MemoryFileSystem files;
  Rig rig(files);
  const Outcome outcome = rig.Run([&] { pcx::DrawPcx(name, 0, 0); });
  const std::string line = ("ERROR: File not found - " + name).substr(0, 255);
  EXPECT_EQ(outcome.console, Message(line));
  EXPECT_EQ(outcome.exitCode, kFatalExit);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongNameTest, ::testing::Values(1, 230, 231, 232, 255),
                         [](const auto& test) {
                           return "Name" + std::to_string(test.param) + "Characters";
                         });

// Refuses every open that asks for more than reading, as DOS does for a read-only file.
class ReadOnlyFileSystem : public platform::FileSystem {
 public:
  // Keeps a reference only, so the wrapped file system must outlive this object; ReadOnlyTest
  // declares it first for that reason.
  explicit ReadOnlyFileSystem(platform::FileSystem& files) : files_(files) {}
  std::uint16_t Open(std::string_view name, platform::DosAccess access,
                     std::unique_ptr<platform::HostFile>& file) override {
    // Refused before the inner file system is asked, so a request for write access fails even
    // though the file is there.
    if (access != platform::DosAccess::kRead) return platform::dos_error::kAccessDenied;
    return files_.Open(name, access, file);
  }

 private:
  platform::FileSystem& files_;
};

class ReadOnlyTest : public ::testing::TestWithParam<Operation> {};

// Passes only if the loader opens its file with kRead. Any wider access would get the
// access-denied code, and the call would end with the message that OpenCodeTest expects for code
// 5.
TEST_P(ReadOnlyTest, ReadOnlyFileLoads) {
  platform::MemoryFileSystem memory;
  memory.Put(kReadOnlyName, ReadOnlyCheckFile());
  ReadOnlyFileSystem files(memory);
  Rig rig(files);
  ExpectReadOnlyCheckLoaded(rig, GetParam(), rig.Run(Call(GetParam(), kReadOnlyName, rig)));
}

INSTANTIATE_TEST_SUITE_P(Both, ReadOnlyTest,
                         ::testing::Values(Operation::kLoadPalette, Operation::kDraw),
                         [](const auto& test) { return OperationName(test.param); });

// The counterpart to the aborted call above, which keeps its slot: a call that returns normally
// must give it back. The count is checked after each operation, so a file left open by the palette
// load is not blamed on the drawing.
TEST(OpenTest, EachCallClosesItsFile) {
  platform::MemoryFileSystem files;
  files.Put("a.pcx", PcxFile(TestPicture(8, 4)));
  Rig rig(files);
  platform::Palette palette{};
  ASSERT_FALSE(rig.Run([&] { pcx::LoadPcxPalette("a.pcx", false, palette); }).ended);
  EXPECT_EQ(rig.Machine().Files().OpenCount(), 0u);
  ASSERT_FALSE(rig.Run([] { pcx::DrawPcx("a.pcx", 0, 0); }).ended);
  EXPECT_EQ(rig.Machine().Files().OpenCount(), 0u);
}

}  // namespace
}  // namespace pcx_test
