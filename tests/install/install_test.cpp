#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/temp_dir.h"
#include "tools/png_io.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunCommand;
using test_support::TempDir;

constexpr const char* kShotAt = "3000";  // the colours have faded in and the ball moves

// One install of the build into a DESTDIR with the prefix /usr, as a package would lay it out.
// Installed as a component of its own, so that the build's install_manifest.txt, which
// `make uninstall` reads, stays that of the player's own `make install`.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    destdir_ = new TempDir;
    const auto run =
        RunCommand({"env", "DESTDIR=" + destdir_->Dir().string(), CMAKE_COMMAND, "--install",
                    BOUNCE_BUILD_DIR, "--prefix", "/usr", "--component", "Unspecified"});
    installStatus_ = run.status;
    installErr_ = run.err;
  }
  static void TearDownTestSuite() { delete destdir_; }
  void SetUp() override { ASSERT_EQ(installStatus_, 0) << installErr_; }

  static fs::path Root() { return destdir_->Dir() / "usr"; }
  static std::string Bounce() { return (Root() / "bin/bounce").string(); }

  // A screenshot of a headless run of `exe` in `cwd`.
  static tools::RgbaImage Shot(const std::string& exe, const fs::path& cwd,
                               std::vector<std::string> extra = {}) {
    const TempDir out;
    std::vector<std::string> argv = {
        exe,    "--headless",   "--stop-at",
        "3100", "--screenshot", std::string(kShotAt) + ":" + out.Path("shot.png")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const auto run = RunCommand(argv, cwd);
    EXPECT_EQ(run.status, 124) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    tools::RgbaImage shot;
    std::string error;
    EXPECT_TRUE(tools::ReadPng(out.Path("shot.png"), shot, error)) << error;
    return shot;
  }

  static TempDir* destdir_;
  static int installStatus_;
  static std::string installErr_;
};

TempDir* Installed::destdir_ = nullptr;
int Installed::installStatus_ = -1;
std::string Installed::installErr_;

TEST_F(Installed, PlaysTheDefaultPicturesFromAnEmptyFolder) {
  for (const char* picture : {"6picts.pcx", "6pozadie.pcx"}) {
    struct stat st {};
    ASSERT_EQ(::stat((Root() / "share/bounce" / picture).c_str(), &st), 0) << picture;
    EXPECT_EQ(st.st_mode & 0777, 0444) << picture;
  }
  const TempDir empty;
  const tools::RgbaImage shot = Shot(Bounce(), empty.Dir());
  const tools::RgbaImage expected = Shot(BOUNCE_EXE, empty.Dir(), {"--dir", BOUNCE_DATA_DIR});
  ASSERT_EQ(shot.width, 320);
  EXPECT_TRUE(shot.rgba == expected.rgba) << "not the default pictures";
  EXPECT_TRUE(fs::is_empty(empty.Dir()));
}

// The installed converter makes pictures of a photo, and from their folder the game plays them.
TEST_F(Installed, PicturesInTheCurrentFolderWin) {
  const TempDir own;
  tools::RgbaImage photo{4, 3, std::vector<std::uint8_t>(4 * 4 * 3, 255)};
  for (int i = 0; i < 12; ++i) photo.rgba[4 * i + 1] = static_cast<std::uint8_t>(20 * i);
  std::string error;
  ASSERT_TRUE(tools::WritePng(own.Path("photo.png"), photo, error)) << error;
  const auto made =
      RunCommand({(Root() / "bin/bounce-pictures").string(), "photo.png", "."}, own.Dir());
  ASSERT_EQ(made.status, 0) << made.err;

  const tools::RgbaImage shot = Shot(Bounce(), own.Dir());
  EXPECT_TRUE(shot.rgba == Shot(BOUNCE_EXE, own.Dir(), {"--dir", own.Dir().string()}).rgba);
  const TempDir empty;
  EXPECT_FALSE(shot.rgba == Shot(Bounce(), empty.Dir()).rgba);
}

// The installed game finds FFmpeg's encoders where the install put them, as seen from itself:
// nothing of them lies beside it.
TEST_F(Installed, RecordsThroughTheInstalledModule) {
  const fs::path module = Root() / BOUNCE_INSTALL_LIBDIR / "bounce/bounce-ffmpeg.so";
  struct stat st {};
  ASSERT_EQ(::stat(module.c_str(), &st), 0) << module;
  EXPECT_EQ(st.st_mode & 0777, 0644);
  ASSERT_FALSE(fs::exists(Root() / "bin/bounce-ffmpeg.so"));
  const TempDir empty, out;
  const auto run = RunCommand(
      {Bounce(), "--headless", "--stop-at", "300", "--video", out.Path("clip.mp4")}, empty.Dir());
  EXPECT_EQ(run.status, 124) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(out.Read("clip.mp4").substr(4, 4), "ftyp");
}

// Moved away from its pictures, the game says what it misses, and the host where it looked.
TEST_F(Installed, WithoutPicturesSaysWhereItLooked) {
  const TempDir elsewhere, empty;
  fs::create_directories(elsewhere.Dir() / "bin");
  fs::copy_file(Bounce(), elsewhere.Dir() / "bin/bounce");
  const auto run =
      RunCommand({(elsewhere.Dir() / "bin/bounce").string(), "--headless"}, empty.Dir());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.rfind("ERROR: File not found - 6picts.pcx", 0), 0u) << run.out;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find(fs::canonical(empty.Dir()).string()), std::string::npos) << run.err;
  EXPECT_NE(run.err.find((elsewhere.Dir() / "share/bounce").string()), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("--dir"), std::string::npos) << run.err;
}

TEST_F(Installed, DesktopEntryMetainfoAndManPagesValidate) {
  const std::string share = (Root() / "share").string();
  const std::string id = "io.github.bounceauthors.Bounce";
  const std::vector<std::vector<std::string>> checks = {
      {"desktop-file-validate", share + "/applications/" + id + ".desktop"},
      {"appstreamcli", "validate", "--no-net", share + "/metainfo/" + id + ".metainfo.xml"},
      {"sh", "-c", "zcat \"$0\" | groff -man -ww -z", share + "/man/man6/bounce.6.gz"},
      {"sh", "-c", "zcat \"$0\" | groff -man -ww -z", share + "/man/man1/bounce-pictures.1.gz"},
  };
  for (const auto& check : checks) {
    const auto run = RunCommand(check);
    EXPECT_EQ(run.status, 0) << check.back() << "\n" << run.out << run.err;
    // appstreamcli says that it succeeded; the others say nothing unless something is wrong.
    if (check[0] != "appstreamcli") {
      EXPECT_EQ(run.out + run.err, "") << check.back();
    }
  }
  for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128", "256x256"}) {
    tools::RgbaImage icon;
    std::string error;
    ASSERT_TRUE(
        tools::ReadPng(share + "/icons/hicolor/" + size + "/apps/" + id + ".png", icon, error))
        << error;
    EXPECT_EQ(std::to_string(icon.width) + "x" + std::to_string(icon.height), size);
  }
  EXPECT_TRUE(fs::exists(share + "/icons/hicolor/scalable/apps/" + id + ".svg"));
  for (const char* doc : {"README.md", "LICENSE", "copyright"}) {
    EXPECT_TRUE(fs::exists(share + "/doc/bounce/" + doc)) << doc;
  }
}

TEST(Uninstall, RemovesWhatTheInstallPutThere) {
  const TempDir destdir, manifest;
  const std::string env = "DESTDIR=" + destdir.Dir().string();
  const auto install = RunCommand({"env", env, CMAKE_COMMAND, "--install", BOUNCE_BUILD_DIR,
                                   "--prefix", "/opt/games", "--component", "Unspecified"});
  ASSERT_EQ(install.status, 0) << install.err;
  fs::copy_file(fs::path(BOUNCE_BUILD_DIR) / "install_manifest_Unspecified.txt",
                manifest.Path("install_manifest.txt"));
  fs::create_directories(destdir.Dir() / "opt/games/share/applications/kept");
  const auto run =
      RunCommand({"env", env, CMAKE_COMMAND, "-DMANIFEST=" + manifest.Path("install_manifest.txt"),
                  "-P", BOUNCE_SOURCE_DIR "/cmake/uninstall.cmake"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(destdir.Dir())) {
    if (!entry.is_directory() || entry.path().filename() == "bounce") {
      left.push_back(entry.path().string());
    }
  }
  EXPECT_TRUE(left.empty()) << left.front();
  EXPECT_TRUE(fs::exists(destdir.Dir() / "opt/games/share/applications/kept"));
}

}  // namespace
