#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "install/installed_game.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "tools/png_io.h"

namespace {

namespace fs = std::filesystem;
using install_test::Shot;
using test_support::RunCommand;
using test_support::TempDir;

// Installs one part (bounce, or video for the encoders) of the build into `destdir` under
// `prefix`, as a package would lay it out; the error output, empty when it succeeded. Each part
// is a component of its own, whose manifest CMake writes beside the build's
// install_manifest.txt, which `make uninstall` reads, so that stays the player's own.
std::string Install(const TempDir& destdir, const std::string& prefix, const std::string& part) {
  const auto run =
      RunCommand({"env", "DESTDIR=" + destdir.Dir().string(), CMAKE_COMMAND, "--install",
                  BOUNCE_BUILD_DIR, "--prefix", prefix, "--component", part});
  return run.status == 0 ? "" : "installing " + part + ": " + run.err;
}

// One install of the whole build into a DESTDIR with the prefix /usr, as `make install` does.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    destdir_ = new TempDir;
    installError_ = Install(*destdir_, "/usr", "bounce") + Install(*destdir_, "/usr", "video");
  }
  static void TearDownTestSuite() { delete destdir_; }
  void SetUp() override { ASSERT_EQ(installError_, ""); }

  static fs::path Root() { return destdir_->Dir() / "usr"; }
  static std::string Bounce() { return (Root() / "bin/bounce").string(); }

  static TempDir* destdir_;
  static std::string installError_;
};

TempDir* Installed::destdir_ = nullptr;
std::string Installed::installError_;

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

// The game's part alone, as the package bounce without bounce-video: it plays and records GIF,
// and names the package for MP4. Once the encoders' part is installed beside it, MP4 works.
TEST(InstalledParts, TheGameAloneNamesThePackageOfTheEncoders) {
  const TempDir destdir;
  ASSERT_EQ(Install(destdir, "/usr", "bounce"), "");
  const fs::path root = destdir.Dir() / "usr";
  const fs::path module = root / BOUNCE_INSTALL_LIBDIR / "bounce/bounce-ffmpeg.so";
  ASSERT_FALSE(fs::exists(module));
  install_test::ExpectGameWithoutEncoders((root / "bin/bounce").string(), module);

  ASSERT_EQ(Install(destdir, "/usr", "video"), "");
  ASSERT_TRUE(fs::exists(module));
  install_test::ExpectRecordsMp4((root / "bin/bounce").string());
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
  install_test::ExpectRecordsMp4(Bounce());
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
      {"appstreamcli", "validate", "--pedantic", "--no-net",
       share + "/metainfo/" + id + ".metainfo.xml"},
      {"sh", "-c", "zcat \"$0\" | groff -man -ww -z", share + "/man/man6/bounce.6.gz"},
      {"sh", "-c", "zcat \"$0\" | groff -man -ww -z", share + "/man/man1/bounce-pictures.1.gz"},
  };
  for (const auto& check : checks) {
    const auto run = RunCommand(check);
    EXPECT_EQ(run.status, 0) << check.back() << "\n" << run.out << run.err;
    // appstreamcli says that it succeeded, and names its findings one a line ("P: ID:LINE: TAG
    // ..."); the others say nothing unless something is wrong.
    if (check[0] != "appstreamcli") {
      EXPECT_EQ(run.out + run.err, "") << check.back();
      continue;
    }
    std::vector<std::string> tags;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.size() > 3 && line[1] == ':' && line[2] == ' ') {
        std::istringstream words(line);
        std::string severity, place, tag;
        words >> severity >> place >> tag;
        tags.push_back(tag);
      }
    }
    // The one the README explains: the id keeps its capital.
    EXPECT_EQ(tags, std::vector<std::string>{"cid-contains-uppercase-letter"}) << run.out;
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
  for (const char* doc : {"bounce/README.md", "bounce/copyright", "bounce/changelog.gz",
                          "bounce-video/copyright", "bounce-video/changelog.gz"}) {
    EXPECT_TRUE(fs::exists(share + "/doc/" + doc)) << doc;
  }
  // Every page the installed README links to is installed beside it.
  std::ifstream readme(share + "/doc/bounce/README.md");
  const std::string text(std::istreambuf_iterator<char>(readme), {});
  const std::regex link(R"(\]\((docs/[^)#]+)[)#])");
  int links = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator();
       ++it, ++links) {
    EXPECT_TRUE(fs::exists(share + "/doc/bounce/" + (*it)[1].str())) << (*it)[1].str();
  }
  EXPECT_GT(links, 0) << "the README links to no page of docs/";
}

// The man pages carry the date of the newest release, as the metainfo does: both come from the
// changelog.
TEST_F(Installed, TheManPagesAreOfTheNewestRelease) {
  std::ifstream in(Root() / "share/metainfo/io.github.bounceauthors.Bounce.metainfo.xml");
  const std::string xml(std::istreambuf_iterator<char>(in), {});
  std::smatch release;
  ASSERT_TRUE(std::regex_search(xml, release,
                                std::regex("<release version=\"([^\"]+)\" "
                                           "date=\"(\\d{4}-\\d\\d-\\d\\d)\">")))
      << xml;
  for (const char* page : {"man6/bounce.6.gz", "man1/bounce-pictures.1.gz"}) {
    const auto run =
        RunCommand({"sh", "-c", "zcat \"$0\" | head -n 1", (Root() / "share/man" / page).string()});
    EXPECT_NE(run.out.find(" " + release[2].str() + " \"bounce " + release[1].str() + "\""),
              std::string::npos)
        << page << ": " << run.out;
  }
}

// Each screenshot that the metainfo names is shipped, at the size that it gives.
TEST_F(Installed, TheMetainfoScreenshotsAreShipped) {
  std::ifstream in(Root() / "share/metainfo/io.github.bounceauthors.Bounce.metainfo.xml");
  const std::string xml(std::istreambuf_iterator<char>(in), {});
  const std::regex image(
      "<image type=\"source\" width=\"(\\d+)\" height=\"(\\d+)\">"
      "https://[^<]*/([^/<]+)</image>");
  int shots = 0;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), image); it != std::sregex_iterator();
       ++it, ++shots) {
    const std::string name = (*it)[3];
    tools::RgbaImage shot;
    std::string error;
    ASSERT_TRUE(tools::ReadPng((Root() / "share/doc/bounce" / name).string(), shot, error))
        << error;
    EXPECT_EQ(std::to_string(shot.width) + "x" + std::to_string(shot.height),
              std::string((*it)[1]) + "x" + std::string((*it)[2]))
        << name;
  }
  EXPECT_EQ(shots, 2) << xml;
}

TEST(Uninstall, RemovesWhatTheInstallPutThere) {
  const TempDir destdir, manifest;
  const std::string env = "DESTDIR=" + destdir.Dir().string();
  // Both parts, as `make install` installs them, and their manifests as one.
  std::string files;
  for (const char* part : {"bounce", "video"}) {
    ASSERT_EQ(Install(destdir, "/opt/games", part), "");
    std::ifstream in(fs::path(BOUNCE_BUILD_DIR) /
                     (std::string("install_manifest_") + part + ".txt"));
    files += std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
  }
  manifest.Write("install_manifest.txt", files);
  fs::create_directories(destdir.Dir() / "opt/games/share/applications/kept");
  const auto run =
      RunCommand({"env", env, CMAKE_COMMAND, "-DMANIFEST=" + manifest.Path("install_manifest.txt"),
                  "-P", BOUNCE_SOURCE_DIR "/cmake/uninstall.cmake"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(destdir.Dir())) {
    const fs::path name = entry.path().filename();
    if (!entry.is_directory() || name == "bounce" || name == "bounce-video") {
      left.push_back(entry.path().string());
    }
  }
  EXPECT_TRUE(left.empty()) << left.front();
  EXPECT_TRUE(fs::exists(destdir.Dir() / "opt/games/share/applications/kept"));
}

}  // namespace
