/*
 * Checks that files on the host's disk behave as DOS programs expect. The first test calls
 * DiskFileSystem directly; the fixture's tests put it under a Machine and go through the DOS file
 * services, so they also cover the way errors travel up to the caller. Each test works in its own
 * temporary directory, filled before the opens that depend on it.
 */
#include "host/session/disk_file_system.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/machine.h"
#include "platform/services.h"
#include "support/dos_reads.h"
#include "support/temp_dir.h"

namespace {

using platform::DosAccess;
using platform::DosFile;
namespace dos_error = platform::dos_error;
namespace fs = std::filesystem;

// DOS knows only files and directories: whatever else stands under a file's name is refused as
// a directory is, at once (a FIFO with no writer must not hold the open).
TEST(DiskFileSystem, OpensOnlyRegularFilesAndRefusesTheRestWithoutWaiting) {
  test_support::TempDir dir;
  dir.Write("file.pcx", "abc");
  const auto path = [&](const char* name) { return dir.Path(name); };
  ASSERT_EQ(::mkfifo(path("fifo.pcx").c_str(), 0600), 0);
  // The link is judged by what it leads to, a character device, and not as a file of its own.
  ASSERT_EQ(::symlink("/dev/zero", path("device.pcx").c_str()), 0);
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path("socket.pcx").c_str(), sizeof address.sun_path - 1);
  // bind creates the socket's entry in the directory, and the entry outlives the close, so Open
  // still finds it.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(s);

  host::DiskFileSystem disk(dir.Dir());
  struct Case {
    const char* name;
    std::uint16_t code;
  };
  for (const Case c :
       {Case{"file.pcx", dos_error::kNone}, Case{"FIFO.PCX", dos_error::kAccessDenied},
        Case{"device.pcx", dos_error::kAccessDenied},
        Case{"socket.pcx", dos_error::kAccessDenied}}) {
    // A FIFO opened for reading waits for a writer, and one opened for writing waits for a reader,
    // so each kind of access could hang in its own way.
    for (const DosAccess access : {DosAccess::kRead, DosAccess::kWrite, DosAccess::kReadWrite}) {
      std::unique_ptr<platform::HostFile> file;
      EXPECT_EQ(disk.Open(c.name, access, file), c.code) << c.name << " " << int(access);
      EXPECT_EQ(file != nullptr, c.code == dos_error::kNone) << c.name;
    }
  }
}

// The DOS file services on the host's disk: names as DOS writes them, the errors a disk gives.
class DiskDosTest : public ::testing::Test {
 protected:
  DiskDosTest() {
    fs::create_directories(dir_ / "sub");
    Write("data.bin", std::string(1000, 'x'));
  }
  ~DiskDosTest() override {
    // With an error code the call does not throw in the tests that never write locked.bin; an
    // exception leaving a destructor would end the process.
    std::error_code ec;
    fs::permissions(dir_ / "locked.bin", fs::perms::owner_all, ec);
  }
  void Write(const std::string& name, const std::string& bytes) { tmp_.Write(name, bytes); }

  // The order of these members matters: each is built from the one before it, and they are
  // destroyed in reverse, so the directory goes last.
  test_support::TempDir tmp_;
  const fs::path& dir_ = tmp_.Dir();
  host::DiskFileSystem disk_{dir_};
  platform::Machine m_{{.files = &disk_}};
  platform::MachineScope scope_{m_};
};

TEST_F(DiskDosTest, OpenGivesDosErrorNumbers) {
  fs::create_directories(dir_ / "adir");
  struct Case {
    const char* name;
    DosAccess access;
    std::uint16_t code;
  };
  // A missing last name is "file not found", while a missing directory, or a file used as one, is
  // "path not found". The directory needs a refusal of its own for reading, since POSIX would let
  // it be opened that way.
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

TEST_F(DiskDosTest, AFileThatMayOnlyBeReadIsRefusedForWriting) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  Write("locked.bin", "abc");
  fs::permissions(dir_ / "locked.bin", fs::perms::owner_read);
  DosFile f;
  EXPECT_EQ(platform::DosOpen(f, "locked.bin", DosAccess::kReadWrite), dos_error::kAccessDenied);
  EXPECT_EQ(platform::DosOpen(f, "locked.bin", DosAccess::kRead), dos_error::kNone);
  // Permissions are checked when a file is opened, so the handle already in f proves nothing here
  // and a second open is needed.
  fs::permissions(dir_ / "locked.bin", fs::perms::none);
  DosFile g;
  EXPECT_EQ(platform::DosOpen(g, "locked.bin", DosAccess::kRead), dos_error::kAccessDenied);
}

TEST(DosErrorMapping, HostErrorsBecomeDosNumbers) {
  struct Case {
    int error;
    std::uint16_t code;
  };
  // The codes are written as numbers, not as dos_error names, so a wrong constant would show too.
  // Several host errors share one code: EACCES, EPERM and EROFS all become 5, access denied.
  for (const Case c : {Case{ENOENT, 2}, Case{ENOTDIR, 3}, Case{EMFILE, 4}, Case{ENFILE, 4},
                       Case{EACCES, 5}, Case{EPERM, 5}, Case{EROFS, 5}, Case{ENOMEM, 8}}) {
    EXPECT_EQ(host::DosErrorFromErrno(c.error), c.code) << c.error;
  }
}

TEST_F(DiskDosTest, SizeSeekAndReadsOfBothForms) {
  // Each byte is the digit of its own offset, so a read from the wrong place shows in the data.
  Write("abc.bin", "0123456789");
  test_support::ExpectSizeSeekAndReadsOfBothForms(m_, "abc.bin");
}

}  // namespace
