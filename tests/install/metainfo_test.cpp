// What the metainfo is made of at build time: the release notes from the changelog, and the
// screenshots from the headless game, scaled as the window shows them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/temp_dir.h"
#include "tools/png_io.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunCommand;
using test_support::TempDir;

const fs::path kDist = fs::path(BOUNCE_BUILD_DIR) / "dist";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The release notes that cmake/changelog.cmake makes of `changelog` for the project's
// `version`: the status, the XML and the newest date, or the error.
struct Notes {
  int status;
  std::string xml;
  std::string date;
  std::string err;
};
Notes ReleaseNotes(const std::string& changelog, const std::string& version) {
  const TempDir dir;
  dir.Write("changelog", changelog);
  const std::string script = "include(" BOUNCE_SOURCE_DIR
                             "/cmake/changelog.cmake)\n"
                             "bounce_release_notes(" +
                             dir.Path("changelog") + " " + version +
                             " notes date)\n"
                             "file(WRITE " +
                             dir.Path("notes.xml") +
                             " \"${notes}\")\n"
                             "file(WRITE " +
                             dir.Path("date") + " \"${date}\")\n";
  dir.Write("notes.cmake", script);
  const auto run = RunCommand({CMAKE_COMMAND, "-P", dir.Path("notes.cmake")});
  // CMake wraps its messages: one space for each run of white space.
  std::string err;
  for (const char c : run.err) {
    const bool space = c == ' ' || c == '\n';
    if (!space || (!err.empty() && err.back() != ' ')) err += space ? ' ' : c;
  }
  return {run.status, dir.Read("notes.xml"), dir.Read("date"), err};
}

TEST(ReleaseNotes, EachChangelogEntryIsARelease) {
  const Notes notes = ReleaseNotes(
      "bounce (1.1.0) unstable; urgency=medium\n"
      "\n"
      "  * Pause & resume; the <P> key.\n"
      "  * A change that takes two lines\n"
      "    in the changelog [and brackets].\n"
      "\n"
      " -- The bounce authors <bounce-authors@example.org>  Sat, 3 Jul 2027 10:00:00 +0000\n"
      "\n"
      "bounce (1.0.0) unstable; urgency=medium\n"
      "\n"
      "  * The first release.\n"
      "\n"
      " -- The bounce authors <bounce-authors@example.org>  Tue, 22 Dec 2026 00:00:00 +0000\n",
      "1.1.0");
  ASSERT_EQ(notes.status, 0) << notes.err;
  EXPECT_EQ(notes.date, "2027-07-03");
  EXPECT_EQ(notes.xml,
            "    <release version=\"1.1.0\" date=\"2027-07-03\">\n"
            "      <description>\n"
            "        <ul>\n"
            "          <li>Pause &amp; resume; the &lt;P&gt; key.</li>\n"
            "          <li>A change that takes two lines in the changelog [and brackets].</li>\n"
            "        </ul>\n"
            "      </description>\n"
            "    </release>\n"
            "    <release version=\"1.0.0\" date=\"2026-12-22\">\n"
            "      <description>\n"
            "        <ul>\n"
            "          <li>The first release.</li>\n"
            "        </ul>\n"
            "      </description>\n"
            "    </release>");
}

// A changelog that the project's version has moved past, or an entry without changes, stops
// the build rather than shipping notes that say otherwise.
TEST(ReleaseNotes, AChangelogThatDisagreesStopsTheBuild) {
  struct Case {
    std::string name;
    std::string changelog;
    std::string version;
    std::string error;
  };
  const std::string entry =
      "bounce (1.0.0) unstable; urgency=medium\n\n  * The first release.\n\n"
      " -- The bounce authors <bounce-authors@example.org>  Tue, 22 Dec 2026 00:00:00 +0000\n";
  const std::vector<Case> cases = {
      {"an older entry", entry, "1.1.0", "the newest entry is '1.0.0', the project is 1.1.0"},
      {"no changes",
       "bounce (1.0.0) unstable; urgency=medium\n\n"
       " -- The bounce authors <bounce-authors@example.org>  Tue, 22 Dec 2026 00:00:00 +0000\n",
       "1.0.0", "the entry of 1.0.0 has no changes or no date"},
      {"no entry", "", "1.0.0", "the newest entry is '', the project is 1.0.0"},
  };
  for (const Case& c : cases) {
    const Notes notes = ReleaseNotes(c.changelog, c.version);
    EXPECT_NE(notes.status, 0) << c.name;
    EXPECT_NE(notes.err.find(c.error), std::string::npos) << c.name << ": " << notes.err;
  }
}

tools::RgbaImage ReadPicture(const std::string& path) {
  tools::RgbaImage image;
  std::string error;
  EXPECT_TRUE(tools::ReadPng(path, image, error)) << error;
  return image;
}

// Taken again as the build takes them, the first screenshot comes out the same to the byte, at
// the size the metainfo gives.
TEST(Screenshots, AreTheSameAtEveryBuild) {
  const TempDir out;
  const auto run = RunCommand({BOUNCE_EXE, "--headless", "--dir", BOUNCE_DATA_DIR, "--keys",
                               BOUNCE_SOURCE_DIR "/dist/screenshots.keys", "--screenshot",
                               std::string(BOUNCE_FIRST_SCREENSHOT) + ":" + out.Path("frame.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto scaled =
      RunCommand({SCALE_SCREENSHOT, out.Path("frame.png"), out.Path("shot.png"), "1280", "960"});
  ASSERT_EQ(scaled.status, 0) << scaled.err;
  EXPECT_TRUE(out.Read("shot.png") == ReadFile(kDist / "screenshot-1.png"));
  const tools::RgbaImage shot = ReadPicture((kDist / "screenshot-1.png").string());
  EXPECT_EQ(shot.width, 1280);
  EXPECT_EQ(shot.height, 960);
}

// A 2 x 2 frame to 4 x 3: the columns are repeated, and the middle row straddles the seam
// between the two rows, so it takes half of each, as the window draws it.
TEST(Screenshots, ScaledSharpByArea) {
  const TempDir dir;
  const tools::RgbaImage frame{2,
                               2,
                               {255, 0, 0, 255, 0, 0, 255, 255,        // red, blue
                                0, 255, 0, 255, 255, 255, 255, 255}};  // green, white
  std::string error;
  ASSERT_TRUE(tools::WritePng(dir.Path("frame.png"), frame, error)) << error;
  const auto run =
      RunCommand({SCALE_SCREENSHOT, dir.Path("frame.png"), dir.Path("shot.png"), "4", "3"});
  ASSERT_EQ(run.status, 0) << run.err;
  const tools::RgbaImage shot = ReadPicture(dir.Path("shot.png"));
  ASSERT_EQ(shot.width, 4);
  ASSERT_EQ(shot.height, 3);
  const std::vector<std::vector<int>> rows = {
      {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255},              // red red blue blue
      {127, 127, 0, 127, 127, 0, 127, 127, 255, 127, 127, 255},  // the seam
      {0, 255, 0, 0, 255, 0, 255, 255, 255, 255, 255, 255},      // green green white white
  };
  for (int y = 0; y < 3; ++y) {
    std::vector<int> row;
    for (int x = 0; x < 4; ++x) {
      for (int c = 0; c < 3; ++c) row.push_back(shot.rgba[4 * (4 * y + x) + c]);
    }
    EXPECT_EQ(row, rows[y]) << "row " << y;
  }
}

TEST(Screenshots, WhatIsNoFrameIsRefused) {
  struct Case {
    std::string name;
    std::vector<std::string> args;  // after the tool's name; "IN" and "OUT" are the files
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"257 colours", {"IN", "OUT", "8", "8"}, 1, "has more than 256 colours"},
      {"no file", {"missing.png", "OUT", "8", "8"}, 1, "missing.png"},
      {"a size of 0", {"IN", "OUT", "0", "8"}, 2, "a size is 1 to 8192 pixels a side"},
      {"a size that is no number", {"IN", "OUT", "8x", "8"}, 2, "got 8x x 8"},
      {"too few words", {"IN", "OUT", "8"}, 2, "usage: scale_screenshot"},
  };
  const TempDir dir;
  // 17 x 17 pixels, every one of another colour.
  tools::RgbaImage many{17, 17, {}};
  for (int i = 0; i < 17 * 17; ++i) {
    many.rgba.insert(many.rgba.end(),
                     {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0, 255});
  }
  std::string error;
  ASSERT_TRUE(tools::WritePng(dir.Path("in.png"), many, error)) << error;
  for (const Case& c : cases) {
    std::vector<std::string> argv = {SCALE_SCREENSHOT};
    for (const std::string& arg : c.args) {
      argv.push_back(arg == "IN" ? dir.Path("in.png") : arg == "OUT" ? dir.Path("out.png") : arg);
    }
    const auto run = RunCommand(argv, dir.Dir());
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << c.name << ": " << run.err;
    EXPECT_FALSE(fs::exists(dir.Path("out.png"))) << c.name;
  }
}

}  // namespace
