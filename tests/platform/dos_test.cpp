/*
 * Exercises the DOS-style services for files, heap, console text and run-time errors on a machine
 * whose files live in memory. The fixture fills the file system, builds the machine over it and
 * opens a scope; free functions such as DosOpen take no machine and act on the one whose scope was
 * opened last. Tests that need another machine open a nested scope for it. A fatal service error
 * arrives as a ProgramEnd exception, which ExitCodeOf turns into a number, while a Console
 * listener gathers the text of the report.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/file_system.h"
#include "platform/machine.h"
#include "platform/services.h"
#include "support/dos_reads.h"

namespace {

using platform::DosAccess;
using platform::DosFile;
using platform::Machine;
namespace dos_error = platform::dos_error;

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
    Write("data.bin", std::string(1000, 'x'));
    m_.AddListener(&console_);
  }
  void Write(const std::string& name, const std::string& bytes) {
    files_.Put(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }

  // Declared before the machine, which is given its address; members are destroyed in reverse
  // order, so the files outlive the machine and its scope.
  platform::MemoryFileSystem files_;
  // 80384 is 64000 + 16384, so the heap tests can use it up to the last byte.
  Machine m_{{.heapBytes = 80384, .files = &files_}};
  platform::MachineScope scope_{m_};
  Console console_;
};

// A file system that refuses every open with one code, as a disk may.
class RefusingFileSystem : public platform::FileSystem {
 public:
  explicit RefusingFileSystem(std::uint16_t code) : code_(code) {}
  std::uint16_t Open(std::string_view, DosAccess, std::unique_ptr<platform::HostFile>&) override {
    return code_;
  }

 private:
  std::uint16_t code_;
};

TEST_F(DosTest, OpenGivesTheFileSystemsDosErrorAndNoHandle) {
  DosFile found;
  EXPECT_EQ(platform::DosOpen(found, "data.bin", DosAccess::kRead), dos_error::kNone);
  EXPECT_NE(found.handle, 0);
  platform::DosClose(found);
  DosFile missing;
  EXPECT_EQ(platform::DosOpen(missing, "missing.pcx", DosAccess::kRead), dos_error::kFileNotFound);
  EXPECT_EQ(missing.handle, 0);
  for (const std::uint16_t code :
       {dos_error::kPathNotFound, dos_error::kAccessDenied, dos_error::kNotEnoughMemory}) {
    // The nested scope makes DosOpen use this refusing machine for one round. The code must come
    // back unchanged, with no handle given and no file counted as open.
    RefusingFileSystem refusing(code);
    Machine m({.files = &refusing});
    platform::MachineScope scope(m);
    DosFile f;
    EXPECT_EQ(platform::DosOpen(f, "6picts.pcx", DosAccess::kRead), code);
    EXPECT_EQ(f.handle, 0) << code;
    EXPECT_EQ(m.Files().OpenCount(), 0u) << code;
  }
}

TEST_F(DosTest, TooManyOpenFilesIsError4) {
  // Opening the same file again still counts, so after fifteen opens the sixteenth is refused.
  std::vector<DosFile> files(15);
  for (auto& f : files) ASSERT_EQ(platform::DosOpen(f, "data.bin", DosAccess::kRead), 0);
  DosFile one_more;
  EXPECT_EQ(platform::DosOpen(one_more, "data.bin", DosAccess::kRead),
            dos_error::kTooManyOpenFiles);
  EXPECT_EQ(one_more.handle, 0);
}

TEST_F(DosTest, SizeSeekAndReadsOfBothForms) {
  Write("abc.bin", "0123456789");
  test_support::ExpectSizeSeekAndReadsOfBothForms(m_, "abc.bin");
}

TEST_F(DosTest, FailuresEndTheProgramWithTheRunTimeErrorReport) {
  struct Case {
    const char* what;
    // The bodies capture nothing: they reach the machine through the scope that the loop below
    // opens before calling them.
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
         // The file has 1000 bytes, so only 10 of the 20 asked for remain. BlockRead insists on
         // the full count and ends the program with 100.
         platform::DosSeek(f, 990);
         char b[20];
         platform::BlockRead(f, b, 20);
       },
       100, "Runtime error 100 at 0000:0040.\r\n"},
      {"heap exhausted",
       [] {
         // 64000 + 4 * 4096 = 80384 takes the whole heap, so one more byte must fail.
         platform::DosAllocate(64000);
         for (int i = 0; i < 4; ++i) platform::DosAllocate(4096);
         platform::DosAllocate(1);
       },
       203, "Runtime error 203 at 0000:0010.\r\n"},
  };
  for (const auto& c : cases) {
    // A new machine for each case keeps open files, used heap and console text from reaching the
    // next one.
    Machine m({.heapBytes = 80384, .files = &files_});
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
  // The second block starts right where the first ends, with no header or padding between them.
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
