#include "host/window/screenshot_name.h"

#include <gtest/gtest.h>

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

TEST_F(ScreenshotName, NumbersOnPastTheHighestAndSkipsOtherFiles) {
  Touch("bounce-0001.png");
  Touch("bounce-0003.png");
  Touch("bounce-0099.png.txt");
  Touch("bounce-7.png");
  Touch("other.png");
  EXPECT_EQ(Name(), "bounce-0004.png");
}

TEST_F(ScreenshotName, GoesPastFourDigits) {
  Touch("bounce-9999.png");
  EXPECT_EQ(Name(), "bounce-10000.png");
}

TEST_F(ScreenshotName, RecordingsAreNumberedApartFromScreenshots) {
  Touch("bounce-0005.png");
  Touch("bounce-0001.mp4");
  Touch("bounce-0002.mp4.part");
  EXPECT_EQ(fs::path(host::window::NextNumberedName(tmp.Dir().string(), ".mp4")).filename(),
            "bounce-0002.mp4");
  EXPECT_EQ(Name(), "bounce-0006.png");
}

}  // namespace
