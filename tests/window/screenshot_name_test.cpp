#include "host/window/screenshot_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class ScreenshotName : public ::testing::Test {
 protected:
  ScreenshotName() {
    std::string pattern = (fs::temp_directory_path() / "shots-XXXXXX").string();
    dir = mkdtemp(pattern.data());
  }
  ~ScreenshotName() override { fs::remove_all(dir); }
  void Touch(const std::string& name) { std::ofstream(fs::path(dir) / name) << "x"; }
  std::string Name() { return fs::path(host::window::NextScreenshotName(dir)).filename().string(); }
  std::string dir;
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

}  // namespace
