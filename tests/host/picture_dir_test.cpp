/*
 * Checks which folder the pictures are taken from, given a current directory and the path of the
 * executable. Each case builds a small disk in a temporary folder, calls FindPictureDir on it, and
 * compares the chosen folder and whether a hint came with it. The current directory wins over an
 * installed folder, and a build tree's data is found from an executable inside that tree. When no
 * folder has a picture, the answer falls back to the current directory with a hint.
 */
#include "host/session/picture_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A disk with a current directory, an installed tree and a build tree, each holding the
// pictures that a case puts there.
struct Layout {
  // The three lists go to cwd, usr/share/bounce and build/data. An empty list still makes the
  // folder, so "exists but holds no picture" is what such a case tests.
  std::vector<std::string> inCwd;
  std::vector<std::string> installed;
  std::vector<std::string> inBuild;
};

struct Case {
  const char* name;
  Layout layout;
  // Empty stands for an executable that could not be determined; the path passed is then the
  // disk's root, from which neither the installed nor the build pictures may be found.
  const char* executable;  // relative to the disk's root
  const char* expected;    // "." for the current directory
  bool hint;
};

// GoogleTest finds this by its argument's type when it prints a parameter; without it a failure
// would show the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FindPictureDirTest : public ::testing::TestWithParam<Case> {
 protected:
  // The contents are a dummy word, which works because these cases are decided by file names
  // alone.
  void Put(const std::string& dir, const std::vector<std::string>& files) {
    fs::create_directories(disk_.Dir() / dir);
    for (const std::string& file : files) disk_.Write(dir + "/" + file, "picture");
  }
  test_support::TempDir disk_;
};

TEST_P(FindPictureDirTest, ChoosesTheFirstFolderThatHoldsAPicture) {
  const Case& c = GetParam();
  Put("cwd", c.layout.inCwd);
  Put("usr/share/bounce", c.layout.installed);
  Put("usr/bin", {"bounce"});
  Put("build/host", {"bounce"});
  Put("build/data", c.layout.inBuild);
  // A CMake build tree has this file at its top, here one folder above the executable in
  // build/host and beside build/data.
  disk_.Write("build/CMakeCache.txt", "");

  const host::PictureDir found =
      host::FindPictureDir(disk_.Dir() / "cwd", disk_.Dir() / c.executable);
  // The current directory is expected as a plain ".", not as the absolute path that was passed in.
  const fs::path expected =
      std::string(c.expected) == "." ? fs::path(".") : (disk_.Dir() / c.expected);
  EXPECT_EQ(found.dir, expected);
  // The hint goes with finding nothing: a case that finds a picture must leave it empty.
  EXPECT_EQ(!found.hint.empty(), c.hint) << found.hint;
}

const std::vector<std::string> kBoth = {"6picts.pcx", "6pozadie.pcx"};

// Each case's name becomes part of its test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindPictureDirTest,
    ::testing::Values(
        Case{"OwnPicturesWin", {kBoth, kBoth, {}}, "usr/bin/bounce", ".", false},
        Case{"OneOwnPictureIsEnough", {{"6pozadie.pcx"}, kBoth, {}}, "usr/bin/bounce", ".", false},
        Case{"NamesAsDosMatchesThem", {{"6PICTS.PCX"}, kBoth, {}}, "usr/bin/bounce", ".", false},
        Case{"OtherFilesAreNotPictures",
             {{"6picts.png", "notes"}, kBoth, {}},
             "usr/bin/bounce",
             "usr/share/bounce",
             false},
        Case{"InstalledBesideBin", {{}, kBoth, {}}, "usr/bin/bounce", "usr/share/bounce", false},
        Case{"BuildTreeData", {{}, {}, kBoth}, "build/host/bounce", "build/data", false},
        Case{"NoBuildDataOutsideABuildTree", {{}, {}, kBoth}, "usr/bin/bounce", ".", true},
        Case{"NowhereFallsBackToCwd", {{}, {}, {}}, "build/host/bounce", ".", true},
        Case{"UnknownExecutable", {{}, kBoth, kBoth}, "", ".", true}),
    [](const ::testing::TestParamInfo<Case>& test) { return test.param.name; });

TEST(FindPictureDir, HintNamesWhereItLookedAndHowToGivePictures) {
  const test_support::TempDir disk;
  fs::create_directories(disk.Dir() / "games");
  // The executable lies in games, so the installed folder is looked for beside that one:
  // games/bounce leads to share/bounce under the disk's root, as usr/bin leads to usr/share.
  // Neither exists here, which forces the hint.
  const host::PictureDir found = host::FindPictureDir(disk.Dir(), disk.Dir() / "games/bounce");
  EXPECT_EQ(found.dir, ".");
  EXPECT_NE(found.hint.find(disk.Dir().string()), std::string::npos) << found.hint;
  EXPECT_NE(found.hint.find((disk.Dir() / "share/bounce").string()), std::string::npos)
      << found.hint;
  EXPECT_NE(found.hint.find("--dir"), std::string::npos) << found.hint;
  EXPECT_NE(found.hint.find("make play"), std::string::npos) << found.hint;
}

}  // namespace
