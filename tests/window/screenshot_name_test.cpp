/*
 * Checks how numbered files get their names in a folder: finding the next free number, claiming it
 * with an empty file, and saving whole files under it. Each test has a temporary folder of its own
 * from the fixture, plants files there and compares the name that comes back. The last test passes
 * writer callbacks in, so it can see which path is written to and what stays behind when a write
 * fails.
 */
#include "host/window/screenshot_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class ScreenshotName : public ::testing::Test {
 protected:
  void Touch(const std::string& name) { tmp.Write(name, "x"); }
  std::string Name() {
    return fs::path(host::window::NextScreenshotName(tmp.Dir().string())).filename().string();
  }
  test_support::TempDir tmp;
};

TEST_F(ScreenshotName, TheFirstIsNumberOne) { EXPECT_EQ(Name(), "bounce-0001.png"); }

// The gap at 0002 is not filled, since the number after the highest, 3, is taken.
TEST_F(ScreenshotName, NumbersOnPastTheHighestAndSkipsOtherFiles) {
  Touch("bounce-0001.png");
  Touch("bounce-0003.png");
  // Counting this file would give 0100, and counting the next one 0008: the extension must end the
  // name, and a single digit is no number of this series.
  Touch("bounce-0099.png.txt");
  Touch("bounce-7.png");
  Touch("other.png");
  EXPECT_EQ(Name(), "bounce-0004.png");
}

// Four digits are a least width, not a limit: 9999 + 1 widens the name instead of wrapping round.
TEST_F(ScreenshotName, GoesPastFourDigits) {
  Touch("bounce-9999.png");
  EXPECT_EQ(Name(), "bounce-10000.png");
}

TEST_F(ScreenshotName, RecordingsAreNumberedApartFromScreenshots) {
  Touch("bounce-0005.png");
  Touch("bounce-0001.mp4");
  // A part file holds no number; if it did, the next recording would be 0003.
  Touch("bounce-0002.mp4.part");
  EXPECT_EQ(fs::path(host::window::NextNumberedName(tmp.Dir().string(), ".mp4")).filename(),
            "bounce-0002.mp4");
  EXPECT_EQ(Name(), "bounce-0006.png");
}

TEST_F(ScreenshotName, AClaimMakesTheFolderAndAFileOfItsOwnAndNeverTakesOneThatIsThere) {
  const std::string folder = (tmp.Dir() / "Pictures" / "bounce").string();
  std::string error;
  const std::string first = host::window::ClaimNumberedName(folder, ".png", error);
  EXPECT_EQ(first, folder + "/bounce-0001.png") << error;
  EXPECT_TRUE(fs::is_regular_file(first));
  EXPECT_EQ(fs::file_size(first), 0u);
  // The name just claimed is taken, even while the file is still empty.
  EXPECT_EQ(host::window::ClaimNumberedName(folder, ".png", error), folder + "/bounce-0002.png");
  // A folder in the way is no folder to save into.
  tmp.Write("file", "x");
  EXPECT_EQ(host::window::ClaimNumberedName(tmp.Path("file") + "/sub", ".png", error), "");
  // The empty name is the sign of failure, and the error text must name the path that was in the
  // way.
  EXPECT_NE(error.find(tmp.Path("file")), std::string::npos) << error;
}

TEST_F(ScreenshotName, ASaveTakesItsNameOnlyWhenWholeAndLeavesNothingElse) {
  const std::string folder = (tmp.Dir() / "new" / "bounce").string();
  std::string error;
  // Builds a writer for the given bytes. They are captured by value because the writer runs after
  // this outer call has returned. The path check does not trip over the folder's own name, where
  // "bounce" is followed by a slash.
  auto writes = [](const std::string& bytes) {
    return [bytes](const std::string& path, std::string&) {
      // No numbered name is there while it is written.
      EXPECT_EQ(path.find("bounce-0"), std::string::npos) << path;
      std::FILE* f = std::fopen(path.c_str(), "wb");
      std::fputs(bytes.c_str(), f);
      return std::fclose(f) == 0;
    };
  };
  EXPECT_EQ(host::window::SaveNumbered(folder, ".png", writes("one"), error),
            folder + "/bounce-0001.png")
      << error;
  // Planted between two saves, so the second save must move on to 0003 and leave these bytes as
  // they are.
  tmp.Write("new/bounce/bounce-0002.png", "someone else's");
  EXPECT_EQ(host::window::SaveNumbered(folder, ".png", writes("two"), error),
            folder + "/bounce-0003.png");
  // This writer fails without creating a file; its reason must reach the caller's error unchanged.
  const std::string failed = host::window::SaveNumbered(
      folder, ".png",
      [](const std::string&, std::string& why) {
        why = "no room";
        return false;
      },
      error);
  EXPECT_EQ(failed, "");
  EXPECT_EQ(error, "no room");
  EXPECT_EQ(tmp.Read("new/bounce/bounce-0001.png"), "one");
  EXPECT_EQ(tmp.Read("new/bounce/bounce-0002.png"), "someone else's");
  EXPECT_EQ(tmp.Read("new/bounce/bounce-0003.png"), "two");
  // Three files are the two saves and the planted one; a leftover of any save would make it four.
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 3) << "no part file left";
}

}  // namespace
