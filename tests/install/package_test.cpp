// The Debian packages of make package, as scripts/package.sh makes them (the package_build test
// does, into BOUNCE_PACKAGE_OUT): what each holds and depends on, and the game unpacked without
// and then with its encoders.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "install/installed_game.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunCommand;
using test_support::TempDir;

// The version is part of the file names that Deb looks for and of the exact "(= version)"
// relations that the dependency test expects between the two packages.
const std::string kVersion = BOUNCE_VERSION;

// PACKAGE_VERSION_ARCH.deb, whatever the machine's architecture.
std::string Deb(const std::string& package) {
  // The underscore after the name keeps the packages apart: "bounce_" does not begin the file name
  // of bounce-video, which goes on with a hyphen.
  const std::string prefix = package + "_" + kVersion + "_";
  for (const auto& entry : fs::directory_iterator(BOUNCE_PACKAGE_OUT)) {
    const std::string name = entry.path().filename().string();
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".deb") {
      return entry.path().string();
    }
  }
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
  // and the caller goes on with an empty path.
  ADD_FAILURE() << "no " << prefix << "*.deb in " << BOUNCE_PACKAGE_OUT;
  return "";
}

// The files of a package (no folders), as paths without the leading "./".
std::set<std::string> Files(const std::string& package) {
  // The listing has one line an entry, with the mode first and the path last. A line such as
  // "-rwxr-xr-x root/root 100 ... ./usr/games/bounce" gives "usr/games/bounce".
  const auto run = RunCommand({"dpkg-deb", "--contents", Deb(package)});
  EXPECT_EQ(run.status, 0) << run.err;
  std::set<std::string> files;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(" ./");
    // A mode that starts with 'd' marks a folder. The 3 skips the space, the dot and the slash.
    if (line[0] != 'd' && at != std::string::npos) files.insert(line.substr(at + 3));
  }
  return files;
}

// Asked for a single field, dpkg-deb prints its value without the name. Callers search this text
// for a part, so they need not parse the list.
std::string Field(const std::string& package, const std::string& field) {
  const auto run = RunCommand({"dpkg-deb", "--field", Deb(package), field});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// Where the encoders' module lies in bounce-video, whatever the machine's multiarch folder.
std::string ModulePath() {
  // Only the start and the file name are compared, which leaves the folders between them free.
  // With no match the result is empty, and callers must check for that before they use it.
  for (const std::string& file : Files("bounce-video")) {
    if (file.rfind("usr/lib/", 0) == 0 && fs::path(file).filename() == "bounce-ffmpeg.so") {
      return file;
    }
  }
  return "";
}

TEST(Packages, EachHoldsItsOwnFiles) {
  struct Case {
    std::string package;
    std::string file;
    bool held;
  };
  const std::string module = ModulePath();
  // An empty path would make the row that says bounce lacks the module pass without testing
  // anything, so the test stops here.
  ASSERT_NE(module, "") << "bounce-video holds no module in usr/lib";
  const std::vector<Case> cases = {
      {"bounce", "usr/games/bounce", true},
      {"bounce", "usr/bin/bounce-pictures", true},
      {"bounce", "usr/games/bounce-pictures", false},
      {"bounce", "usr/bin/bounce", false},
      {"bounce", "usr/share/bounce/6picts.pcx", true},
      {"bounce", "usr/share/doc/bounce/copyright", true},
      {"bounce", module, false},
      {"bounce-video", module, true},
      {"bounce-video", "usr/share/doc/bounce-video/copyright", true},
      {"bounce-video", "usr/share/doc/bounce-video/changelog.gz", true},
  };
  for (const Case& c : cases) {
    // A set counts a path as 0 or 1, which compares directly with whether the file should be held.
    EXPECT_EQ(Files(c.package).count(c.file), c.held ? 1u : 0u) << c.package << ": " << c.file;
  }
  // No file in both: dpkg would refuse the second.
  std::vector<std::string> both;
  // set_intersection needs sorted ranges, and a std::set iterates in order.
  const auto game = Files("bounce"), video = Files("bounce-video");
  std::set_intersection(game.begin(), game.end(), video.begin(), video.end(),
                        std::back_inserter(both));
  // The message is built only when the check fails, so front() is not called on an empty vector.
  EXPECT_TRUE(both.empty()) << both.front();
}

// Parts are matched anywhere in the field. The one row "libav" therefore rules out libavcodec,
// libavformat and libavutil together for the game, and a library's version suffix does not matter
// in the rows that expect a name.
TEST(Packages, OnlyTheEncodersDependOnFfmpeg) {
  struct Case {
    std::string package;
    std::string field;
    std::string part;
    bool named;
  };
  const std::vector<Case> cases = {
      {"bounce", "Depends", "libsdl2", true},
      {"bounce", "Depends", "libimagequant", true},
      {"bounce", "Depends", "libav", false},
      {"bounce", "Depends", "bounce-video", false},
      {"bounce", "Recommends", "bounce-video (= " + kVersion + ")", true},
      {"bounce", "Recommends", "libdecor-0-plugin-1-cairo", true},
      {"bounce-video", "Depends", "bounce (= " + kVersion + ")", true},
      {"bounce-video", "Depends", "libavcodec", true},
      {"bounce-video", "Depends", "libavformat", true},
      {"bounce-video", "Depends", "libavutil", true},
      {"bounce-video", "Depends", "libsdl2", false},
  };
  for (const Case& c : cases) {
    const std::string value = Field(c.package, c.field);
    EXPECT_EQ(value.find(c.part) != std::string::npos, c.named)
        << c.package << " " << c.field << ": " << value;
  }
}

// Each package's copyright file names the GPL that its binaries are distributed under.
TEST(Packages, CopyrightNamesTheTermsOfTheBinaries) {
  struct Case {
    std::string package;
    std::string licence;
    std::string binary;
  };
  const std::vector<Case> cases = {
      {"bounce", "License: Expat and GPL-3+", "bounce-pictures links libimagequant"},
      {"bounce-video", "License: Expat and GPL-2+", "bounce-ffmpeg.so links Debian's FFmpeg"},
  };
  for (const Case& c : cases) {
    // A new root for each case keeps the files of one package from satisfying the checks on the
    // other.
    const TempDir root;
    const auto run = RunCommand({"dpkg-deb", "--extract", Deb(c.package), root.Dir().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string copyright = root.Read("usr/share/doc/" + c.package + "/copyright");
    // The newlines on both sides demand the whole line, so a licence line with more text after it
    // does not match.
    EXPECT_NE(copyright.find("\n" + c.licence + "\n"), std::string::npos) << c.package;
    EXPECT_NE(copyright.find(c.binary), std::string::npos) << c.package;
  }
}

// Unpacked as dpkg unpacks them, into a root of their own: the game alone, then its encoders.
TEST(Packages, TheGameAloneNamesThePackageOfTheEncoders) {
  // Both packages go into this one root, and the order matters: the check without encoders must
  // run before bounce-video is unpacked.
  const TempDir root;
  const std::string game = (root.Dir() / "usr/games/bounce").string();
  auto unpack = [&](const std::string& package) {
    const auto run = RunCommand({"dpkg-deb", "--extract", Deb(package), root.Dir().string()});
    EXPECT_EQ(run.status, 0) << run.err;
  };
  unpack("bounce");
  // The path comes from the package's listing, so it is known while the module is still absent
  // from the root.
  const std::string module = ModulePath();
  ASSERT_NE(module, "");
  install_test::ExpectGameWithoutEncoders(game, root.Dir() / module);
  unpack("bounce-video");
  install_test::ExpectRecordsMp4(game);
}

}  // namespace
