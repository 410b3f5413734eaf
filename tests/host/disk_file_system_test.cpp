#include "host/disk_file_system.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "support/temp_dir.h"

namespace {

using platform::DosAccess;
namespace dos_error = platform::dos_error;

// DOS knows only files and directories: whatever else stands under a file's name is refused as
// a directory is, at once (a FIFO with no writer must not hold the open).
TEST(DiskFileSystem, OpensOnlyRegularFilesAndRefusesTheRestWithoutWaiting) {
  test_support::TempDir dir;
  dir.Write("file.pcx", "abc");
  const auto path = [&](const char* name) { return dir.Path(name); };
  ASSERT_EQ(::mkfifo(path("fifo.pcx").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", path("device.pcx").c_str()), 0);
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path("socket.pcx").c_str(), sizeof address.sun_path - 1);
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
    for (const DosAccess access : {DosAccess::kRead, DosAccess::kWrite, DosAccess::kReadWrite}) {
      std::unique_ptr<platform::HostFile> file;
      EXPECT_EQ(disk.Open(c.name, access, file), c.code) << c.name << " " << int(access);
      EXPECT_EQ(file != nullptr, c.code == dos_error::kNone) << c.name;
    }
  }
}

}  // namespace
