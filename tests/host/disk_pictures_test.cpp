// The picture loader on the host's disk: what the disk refuses reaches the loader as the DOS
// error it reports, and a file that may only be read still loads.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>

#include "host/session/disk_file_system.h"
#include "tests/pcx/pcx_rig.h"

namespace pcx_test {
namespace {

namespace fs = std::filesystem;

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

// Runs the call, as an unprivileged user where file modes would not bind this one. Gives false
// when that cannot be done, and the test is skipped.
bool RunWhereModesHold(Rig& rig, const fs::path& dir, const std::function<void()>& call,
                       Outcome& outcome) {
  if (!ModesIgnored(dir)) {
    outcome = rig.Run(call);
    return true;
  }
  const Rig::ChildOutcome child = rig.RunInChild(call, true);
  if (child.end == Rig::ChildEnd::kNoUserChange) return false;
  EXPECT_EQ(child.end, Rig::ChildEnd::kFinished);
  outcome = child.outcome;
  return true;
}

struct DiskRefusal {
  std::string label;
  std::function<void(const TempDir&)> make;
  std::string name;
  std::string message;
  bool needsModes = false;  // relies on file modes, which root ignores
};

void PrintTo(const DiskRefusal& row, std::ostream* out) { *out << row.label; }

class DiskRefusalTest : public ::testing::TestWithParam<std::tuple<DiskRefusal, Operation>> {};

TEST_P(DiskRefusalTest, EndsWithItsReportAndWritesNothing) {
  const auto& [row, op] = GetParam();
  TempDir dir;
  row.make(dir);
  host::DiskFileSystem files(dir.Dir());
  Rig rig(files);
  Outcome outcome;
  if (!row.needsModes) {
    outcome = rig.Run(Call(op, row.name, rig));
  } else if (!RunWhereModesHold(rig, dir.Dir(), Call(op, row.name, rig), outcome)) {
    GTEST_SKIP() << "running as root without the right to change user, so a file mode cannot "
                    "stop a read here";
  }
  ASSERT_TRUE(outcome.ended) << "the call returned";
  ExpectReport(outcome, row.message, 0);
  ExpectNothingWritten(rig);
}

INSTANTIATE_TEST_SUITE_P(
    Disk, DiskRefusalTest,
    ::testing::Combine(
        ::testing::Values(
            DiskRefusal{"MissingDirectory", [](const TempDir&) {}, "nodir/pic.pcx",
                        "ERROR: Path not found!"},
            DiskRefusal{"UnreadableFile",
                        [](const TempDir& d) {
                          const fs::path file = d.Write("locked.pcx", PcxFile(TestPicture(8, 4)));
                          fs::permissions(file, fs::perms::none);
                        },
                        "locked.pcx", "ERROR: Access denied - cannot open pcx-file!", true},
            DiskRefusal{"Directory",
                        [](const TempDir& d) { fs::create_directory(d.Dir() / "folder.pcx"); },
                        "folder.pcx", "ERROR: Access denied - cannot open pcx-file!"}),
        ::testing::Values(Operation::kLoadPalette, Operation::kDraw)),
    [](const auto& test) {
      return std::get<0>(test.param).label + "_" + OperationName(std::get<1>(test.param));
    });

class ReadOnlyOnDiskTest : public ::testing::TestWithParam<Operation> {};

TEST_P(ReadOnlyOnDiskTest, ReadOnlyFileLoads) {
  TempDir dir;
  const fs::path file = dir.Write(kReadOnlyName, ReadOnlyCheckFile());
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  host::DiskFileSystem files(dir.Dir());
  Rig rig(files);
  Outcome outcome;
  if (!RunWhereModesHold(rig, dir.Dir(), Call(GetParam(), kReadOnlyName, rig), outcome)) {
    GTEST_SKIP() << "running as root without the right to change user";
  }
  ExpectReadOnlyCheckLoaded(rig, GetParam(), outcome);
}

INSTANTIATE_TEST_SUITE_P(Both, ReadOnlyOnDiskTest,
                         ::testing::Values(Operation::kLoadPalette, Operation::kDraw),
                         [](const auto& test) { return OperationName(test.param); });

}  // namespace
}  // namespace pcx_test
