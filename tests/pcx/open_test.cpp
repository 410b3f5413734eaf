// Files the loader refuses: each ends the program with its message and exit code 1, or with a
// run-time error, before any pixel, palette byte or colour register is written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <tuple>

#include "host/disk_file_system.h"
#include "pcx/pcx.h"
#include "platform/services.h"
#include "tests/pcx/pcx_rig.h"

namespace pcx_test {
namespace {

namespace fs = std::filesystem;

enum class Operation { kLoadPalette, kDraw };

std::function<void()> Call(Operation op, const std::string& name, Rig& rig) {
  if (op == Operation::kLoadPalette) {
    // apply true, so that a register written too early would show.
    return [name, &rig] { pcx::LoadPcxPalette(name, true, rig.palette); };
  }
  return [name] { pcx::DrawPcx(name, 0, 0); };
}

void PrintTo(Operation op, std::ostream* out);

std::string OperationName(Operation op) {
  return op == Operation::kLoadPalette ? "LoadPcxPalette" : "DrawPcx";
}

void PrintTo(Operation op, std::ostream* out) { *out << OperationName(op); }

constexpr std::uint8_t kFatalExit = 1;

std::string Message(const std::string& line) { return line + "\r\n\r\n"; }

// The run-time error report: "Runtime error ", the code in three digits, " at ", a code
// address of two groups of four upper-case hex digits, ".", a line end.
::testing::AssertionResult IsRunTimeError(const std::string& console, int code) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "Runtime error %03d at ", code);
  const std::string head(prefix);
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  bool ok = console.size() == head.size() + 12 && console.compare(0, head.size(), head) == 0;
  for (std::size_t i = 0; ok && i < 9; ++i) {
    const char c = console[head.size() + i];
    ok = i == 4 ? c == ':' : hex(c);
  }
  ok = ok && console.compare(head.size() + 9, 3, ".\r\n") == 0;
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "not a run-time error " << code << " report: \"" << console << "\"";
}

// A refusal ends with its message and exit code 1, or with the run-time error that it names.
void ExpectReport(const Outcome& outcome, const std::string& message, int runTimeError) {
  if (runTimeError == 0) {
    EXPECT_EQ(outcome.console, Message(message));
    EXPECT_EQ(outcome.exitCode, kFatalExit);
  } else {
    EXPECT_TRUE(IsRunTimeError(outcome.console, runTimeError));
    EXPECT_EQ(outcome.exitCode, runTimeError);
  }
}

void ExpectNothingWritten(Rig& rig) {
  const std::vector<std::uint8_t> window = rig.WindowBytes();
  EXPECT_EQ(std::count(window.begin(), window.end(), Rig::kBackground),
            static_cast<long>(window.size()))
      << "the display window was written";
  EXPECT_EQ(std::count(rig.palette.begin(), rig.palette.end(), Rig::kPaletteFill), 768)
      << "the palette was written";
  EXPECT_EQ(rig.Registers(), Rig::StartRegisters()) << "the colour registers were written";
}

Bytes ValidHeader() { return Header({.yMax = 1, .bytesPerLine = 4}); }

Bytes HeaderWith(std::uint8_t bitsPerPixel, std::uint8_t nPlanes) {
  return Header({.bitsPerPixel = bitsPerPixel, .nPlanes = nPlanes, .yMax = 1, .bytesPerLine = 4});
}

Bytes Sized(Bytes bytes, std::size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

struct BadFile {
  std::string label;
  std::function<void(const TempDir&)> make;
  std::string name;
  std::string message;  // the line FatalError writes; empty for a run-time error
  int runTimeError = 0;
  bool needsModes = false;  // relies on file modes, which root ignores
};

void PrintTo(const BadFile& row, std::ostream* out) { *out << row.label; }

void WriteFile(const TempDir& dir, const std::string& name, const Bytes& bytes) {
  dir.Write(name, bytes);
}

const std::vector<BadFile>& BadFiles() {
  static const std::vector<BadFile> rows = {
      {"MissingFile", [](const TempDir&) {}, "nothere.pcx", "ERROR: File not found - nothere.pcx"},
      {"MissingDirectory", [](const TempDir&) {}, "nodir/pic.pcx", "ERROR: Path not found!"},
      {"UnreadableFile",
       [](const TempDir& d) {
         const fs::path file = d.Write("locked.pcx", PcxFile(TestPicture(8, 4)));
         fs::permissions(file, fs::perms::none);
       },
       "locked.pcx", "ERROR: Access denied - cannot open pcx-file!", 0, true},
      {"Directory", [](const TempDir& d) { fs::create_directory(d.Dir() / "folder.pcx"); },
       "folder.pcx", "ERROR: Access denied - cannot open pcx-file!"},
      {"EmptyFile", [](const TempDir& d) { WriteFile(d, "empty.pcx", {}); }, "empty.pcx",
       "ERROR: PCX-Header damaged!"},
      {"Header127Bytes",
       [](const TempDir& d) { WriteFile(d, "short.pcx", Sized(ValidHeader(), 127)); }, "short.pcx",
       "ERROR: PCX-Header damaged!"},
      {"WrongManufacturerAndVersion",
       [](const TempDir& d) {
         WriteFile(d, "maker.pcx",
                   Sized(Header({.manufacturer = 11, .version = 3, .bytesPerLine = 4}), 2000));
       },
       "maker.pcx", "ERROR: Inputfile is NOT a valid PCX-File!"},
      {"WrongVersion",
       [](const TempDir& d) {
         WriteFile(d, "v3.pcx", Sized(Header({.version = 3, .bytesPerLine = 4}), 2000));
       },
       "v3.pcx", "ERROR: Wrong PCX-Version!"},
      {"WrongVersionBefore24Bit",
       [](const TempDir& d) {
         WriteFile(d, "v3rgb.pcx",
                   Sized(Header({.version = 3, .bitsPerPixel = 8, .nPlanes = 3}), 2000));
       },
       "v3rgb.pcx", "ERROR: Wrong PCX-Version!"},
      {"TwentyFourBit",
       [](const TempDir& d) { WriteFile(d, "rgb.pcx", Sized(HeaderWith(8, 3), 2000)); }, "rgb.pcx",
       "ERROR: 24-Bit images are NOT supported!"},
      {"SixteenColours",
       [](const TempDir& d) { WriteFile(d, "ega.pcx", Sized(HeaderWith(1, 4), 2000)); }, "ega.pcx",
       "ERROR: 16 color images are NOT supported!"},
      {"TwoColours",
       [](const TempDir& d) { WriteFile(d, "mono.pcx", Sized(HeaderWith(1, 1), 2000)); },
       "mono.pcx", "ERROR: 2 color images are NOT supported!"},
      {"TwoColoursIn600Bytes",
       [](const TempDir& d) { WriteFile(d, "mono600.pcx", Sized(HeaderWith(1, 1), 600)); },
       "mono600.pcx", "ERROR: 2 color images are NOT supported!"},
      {"ValidHeaderIn600Bytes",
       [](const TempDir& d) { WriteFile(d, "cut.pcx", Sized(ValidHeader(), 600)); }, "cut.pcx", "",
       100},
      {"ValidHeaderIn768Bytes",
       [](const TempDir& d) { WriteFile(d, "cut768.pcx", Sized(ValidHeader(), 768)); },
       "cut768.pcx", "", 100},
  };
  return rows;
}

// Whether a file of mode 000 can still be opened for reading here, as it can by root.
bool ModesIgnored(const fs::path& dir) {
  const fs::path probe = dir / "probe";
  { std::ofstream(probe) << "x"; }
  fs::permissions(probe, fs::perms::none);
  const int fd = ::open(probe.c_str(), O_RDONLY);
  if (fd >= 0) ::close(fd);
  fs::remove(probe);
  return fd >= 0;
}

class BadFileTest : public ::testing::TestWithParam<std::tuple<BadFile, Operation>> {};

TEST_P(BadFileTest, EndsWithItsReportAndWritesNothing) {
  const auto& [row, op] = GetParam();
  TempDir dir;
  row.make(dir);
  host::DiskFileSystem files(dir.Dir());
  Rig rig(files);

  Outcome outcome;
  if (row.needsModes && ModesIgnored(dir.Dir())) {
    // Root reads any file; the call runs as an unprivileged user instead.
    const Rig::ChildOutcome child = rig.RunInChild(Call(op, row.name, rig), true);
    if (child.end == Rig::ChildEnd::kNoUserChange) {
      GTEST_SKIP() << "running as root without the right to change user, so a file mode "
                      "cannot stop a read here";
    }
    ASSERT_EQ(child.end, Rig::ChildEnd::kFinished);
    outcome = child.outcome;
  } else {
    outcome = rig.Run(Call(op, row.name, rig));
  }

  ASSERT_TRUE(outcome.ended) << "the call returned";
  ExpectReport(outcome, row.message, row.runTimeError);
  ExpectNothingWritten(rig);
}

INSTANTIATE_TEST_SUITE_P(Disk, BadFileTest,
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
  std::uint16_t Open(std::string_view, platform::DosAccess,
                     std::unique_ptr<platform::HostFile>&) override {
    return code_;
  }

 private:
  std::uint16_t code_;
};

struct OpenCode {
  std::string label;
  std::uint16_t code;
  std::string message;
  int runTimeError = 0;
};

void PrintTo(const OpenCode& row, std::ostream* out) { *out << row.label; }

class OpenCodeTest : public ::testing::TestWithParam<std::tuple<OpenCode, Operation>> {};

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
  files.Put("cut.pcx", Bytes(100, 10));
  files.Put("a.pcx", PcxFile(TestPicture(8, 4)));
  Rig rig(files);
  // The aborted call leaves its file open and its handle behind; the next call must not read
  // through that handle when its own open fails.
  ASSERT_EQ(rig.Run([] { pcx::DrawPcx("cut.pcx", 0, 0); }).console,
            Message("ERROR: PCX-Header damaged!"));
  std::vector<platform::DosFile> hogs(platform::FileTable::kMaxOpen - 1);
  for (auto& hog : hogs) ASSERT_EQ(platform::DosOpen(hog, "a.pcx", platform::DosAccess::kRead), 0);

  const Outcome outcome = rig.Run([] { pcx::DrawPcx("a.pcx", 0, 0); });
  ASSERT_TRUE(outcome.ended);
  EXPECT_TRUE(IsRunTimeError(outcome.console, 103));
  EXPECT_EQ(outcome.exitCode, 103);
}

// "ERROR: File not found - " is 24 characters; the whole line is cut to 255.
class LongNameTest : public ::testing::TestWithParam<std::size_t> {};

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
  explicit ReadOnlyFileSystem(platform::FileSystem& files) : files_(files) {}
  std::uint16_t Open(std::string_view name, platform::DosAccess access,
                     std::unique_ptr<platform::HostFile>& file) override {
    if (access != platform::DosAccess::kRead) return platform::dos_error::kAccessDenied;
    return files_.Open(name, access, file);
  }

 private:
  platform::FileSystem& files_;
};

class ReadOnlyTest : public ::testing::TestWithParam<Operation> {};

TEST_P(ReadOnlyTest, ReadOnlyFileLoads) {
  const Picture picture = TestPicture(12, 5);
  std::array<std::uint8_t, 768> rgb{};
  rgb.fill(200);
  platform::MemoryFileSystem memory;
  memory.Put("ro.pcx", PcxFile(picture, Trailer(rgb)));
  ReadOnlyFileSystem files(memory);
  Rig rig(files);

  const Outcome outcome = rig.Run(Call(GetParam(), "ro.pcx", rig));
  EXPECT_FALSE(outcome.ended) << outcome.console;
  if (GetParam() == Operation::kDraw) {
    EXPECT_EQ(rig.WindowBytes(), WindowAfterDraw(picture, 11, 4, 0, 0, Rig::kBackground));
  } else {
    EXPECT_EQ(rig.palette[0], 50);
    EXPECT_EQ(rig.palette[767], 50);
  }
}

TEST_P(ReadOnlyTest, ReadOnlyFileOnDiskLoads) {
  const Picture picture = TestPicture(12, 5);
  std::array<std::uint8_t, 768> rgb{};
  rgb.fill(200);
  TempDir dir;
  const fs::path file = dir.Write("ro.pcx", PcxFile(picture, Trailer(rgb)));
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  host::DiskFileSystem files(dir.Dir());
  Rig rig(files);

  Outcome outcome;
  if (ModesIgnored(dir.Dir())) {
    // Root may write any file; only an unprivileged user sees the mode.
    const Rig::ChildOutcome child = rig.RunInChild(Call(GetParam(), "ro.pcx", rig), true);
    if (child.end == Rig::ChildEnd::kNoUserChange) {
      GTEST_SKIP() << "running as root without the right to change user";
    }
    ASSERT_EQ(child.end, Rig::ChildEnd::kFinished);
    outcome = child.outcome;
  } else {
    outcome = rig.Run(Call(GetParam(), "ro.pcx", rig));
  }
  EXPECT_FALSE(outcome.ended) << outcome.console;
  if (GetParam() == Operation::kDraw) {
    EXPECT_EQ(rig.WindowBytes(), WindowAfterDraw(picture, 11, 4, 0, 0, Rig::kBackground));
  } else {
    EXPECT_EQ(rig.palette[0], 50);
    EXPECT_EQ(rig.palette[767], 50);
  }
}

INSTANTIATE_TEST_SUITE_P(Both, ReadOnlyTest,
                         ::testing::Values(Operation::kLoadPalette, Operation::kDraw),
                         [](const auto& test) { return OperationName(test.param); });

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
