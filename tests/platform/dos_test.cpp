#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "host/disk_file_system.h"
#include "platform/machine.h"
#include "platform/services.h"
#include "support/temp_dir.h"

namespace {

using platform::DosAccess;
using platform::DosFile;
using platform::Machine;
namespace dos_error = platform::dos_error;
namespace fs = std::filesystem;

struct Console : platform::MachineListener {
  std::string text;
  void OnConsole(platform::Micros, std::string_view t) override { text += t; }
};

// Runs `body` on the machine and gives the exit code it ended with (-1 if it returned).
template <typename Body>
int ExitCodeOf(Body body) {
  try {
    body();
  } catch (const platform::ProgramEnd& end) {
    return end.code;
  }
  return -1;
}

class DosTest : public ::testing::Test {
 protected:
  DosTest() {
    fs::create_directories(dir_ / "sub");
    Write("data.bin", std::string(1000, 'x'));
    m_.AddListener(&console_);
  }
  ~DosTest() override {
    std::error_code ec;
    fs::permissions(dir_ / "locked.bin", fs::perms::owner_all, ec);
  }
  void Write(const std::string& name, const std::string& bytes) { tmp_.Write(name, bytes); }

  test_support::TempDir tmp_;
  const fs::path& dir_ = tmp_.Dir();
  host::DiskFileSystem disk_{dir_};
  Machine m_{{.heapBytes = 80384, .files = &disk_}};
  platform::MachineScope scope_{m_};
  Console console_;
};

TEST_F(DosTest, OpenGivesDosErrorNumbers) {
  fs::create_directories(dir_ / "adir");
  struct Case {
    const char* name;
    DosAccess access;
    std::uint16_t code;
  };
  for (const Case c : {Case{"data.bin", DosAccess::kRead, dos_error::kNone},
                       Case{"DATA.BIN", DosAccess::kRead, dos_error::kNone},
                       Case{"sub\\..\\data.bin", DosAccess::kRead, dos_error::kNone},
                       Case{"missing.pcx", DosAccess::kRead, dos_error::kFileNotFound},
                       Case{"nodir/file.pcx", DosAccess::kRead, dos_error::kPathNotFound},
                       Case{"data.bin/file.pcx", DosAccess::kRead, dos_error::kPathNotFound},
                       Case{"adir", DosAccess::kRead, dos_error::kAccessDenied},
                       Case{"adir", DosAccess::kReadWrite, dos_error::kAccessDenied}}) {
    DosFile f;
    EXPECT_EQ(platform::DosOpen(f, c.name, c.access), c.code) << c.name;
    if (c.code == dos_error::kNone) platform::DosClose(f);
  }
}

TEST_F(DosTest, AFileThatMayOnlyBeReadIsRefusedForWriting) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  Write("locked.bin", "abc");
  fs::permissions(dir_ / "locked.bin", fs::perms::owner_read);
  DosFile f;
  EXPECT_EQ(platform::DosOpen(f, "locked.bin", DosAccess::kReadWrite), dos_error::kAccessDenied);
  EXPECT_EQ(platform::DosOpen(f, "locked.bin", DosAccess::kRead), dos_error::kNone);
  fs::permissions(dir_ / "locked.bin", fs::perms::none);
  DosFile g;
  EXPECT_EQ(platform::DosOpen(g, "locked.bin", DosAccess::kRead), dos_error::kAccessDenied);
}

TEST(DosErrorMapping, HostErrorsBecomeDosNumbers) {
  struct Case {
    int error;
    std::uint16_t code;
  };
  for (const Case c : {Case{ENOENT, 2}, Case{ENOTDIR, 3}, Case{EMFILE, 4}, Case{ENFILE, 4},
                       Case{EACCES, 5}, Case{EPERM, 5}, Case{EROFS, 5}, Case{ENOMEM, 8}}) {
    EXPECT_EQ(host::DosErrorFromErrno(c.error), c.code) << c.error;
  }
}

TEST_F(DosTest, TooManyOpenFilesIsError4) {
  std::vector<DosFile> files(15);
  for (auto& f : files) ASSERT_EQ(platform::DosOpen(f, "data.bin", DosAccess::kRead), 0);
  DosFile one_more;
  EXPECT_EQ(platform::DosOpen(one_more, "data.bin", DosAccess::kRead),
            dos_error::kTooManyOpenFiles);
  EXPECT_EQ(one_more.handle, 0);
}

TEST_F(DosTest, SizeSeekAndReadsOfBothForms) {
  Write("abc.bin", "0123456789");
  DosFile f;
  ASSERT_EQ(platform::DosOpen(f, "abc.bin", DosAccess::kRead), 0);
  EXPECT_EQ(platform::DosFileSize(f), 10u);
  platform::DosSeek(f, 7);
  char buf[8] = {};
  EXPECT_EQ(platform::DosBlockReadCount(f, buf, 8), 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(platform::DosBlockReadCount(f, buf, 8), 0);
  platform::DosSeek(f, 2);
  platform::BlockRead(f, buf, 4);
  EXPECT_EQ(std::string(buf, 4), "2345");
  platform::DosClose(f);
  EXPECT_EQ(f.handle, 0);
  EXPECT_EQ(m_.Files().OpenCount(), 0u);
}

TEST_F(DosTest, FailuresEndTheProgramWithTheRunTimeErrorReport) {
  struct Case {
    const char* what;
    std::function<void()> body;
    int code;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"size of a file not open",
       [] {
         DosFile f;
         platform::DosFileSize(f);
       },
       103, "Runtime error 103 at 0000:0020.\r\n"},
      {"seek in a file not open",
       [] {
         DosFile f;
         platform::DosSeek(f, 0);
       },
       103, "Runtime error 103 at 0000:0030.\r\n"},
      {"read from a file not open",
       [] {
         DosFile f;
         char b[4];
         platform::DosBlockReadCount(f, b, 4);
       },
       103, "Runtime error 103 at 0000:0040.\r\n"},
      {"close of a file not open",
       [] {
         DosFile f;
         platform::DosClose(f);
       },
       103, "Runtime error 103 at 0000:0050.\r\n"},
      {"short read",
       [] {
         DosFile f;
         platform::DosOpen(f, "data.bin", DosAccess::kRead);
         platform::DosSeek(f, 990);
         char b[20];
         platform::BlockRead(f, b, 20);
       },
       100, "Runtime error 100 at 0000:0040.\r\n"},
      {"heap exhausted",
       [] {
         platform::DosAllocate(64000);
         for (int i = 0; i < 4; ++i) platform::DosAllocate(4096);
         platform::DosAllocate(1);
       },
       203, "Runtime error 203 at 0000:0010.\r\n"},
  };
  for (const auto& c : cases) {
    Machine m({.heapBytes = 80384, .files = &disk_});
    platform::MachineScope scope(m);
    Console console;
    m.AddListener(&console);
    EXPECT_EQ(ExitCodeOf(c.body), c.code) << c.what;
    EXPECT_EQ(console.text, c.line) << c.what;
  }
}

TEST_F(DosTest, TheHeapGivesExactlyItsSizeInBlocksThatDoNotOverlap) {
  std::uint8_t* a = platform::DosAllocate(64000);
  std::uint8_t* b = platform::DosAllocate(16384);
  EXPECT_EQ(b - a, 64000);
  EXPECT_EQ(m_.Heap().Free(), 0u);
  EXPECT_EQ(ExitCodeOf([] { platform::DosAllocate(1); }), 203);
}

TEST_F(DosTest, ConsoleTextEndsLinesWithCarriageReturnAndLineFeed) {
  platform::ConsoleWrite("hello");
  platform::ConsoleLineEnd();
  EXPECT_EQ(console_.text, "hello\r\n");
}

}  // namespace
