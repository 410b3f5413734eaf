/*
 * Runs a game executable headless and judges it from outside, by its exit status, its error output
 * and the files it leaves. Both recording checks go through one helper, and the picture check
 * compares the shots of two executables. Runs that reach their --stop-at moment are expected to
 * end with status 124 and a silent error output.
 */
#include "install/installed_game.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/run_command.h"
#include "support/temp_dir.h"

namespace install_test {

namespace {

using test_support::CommandResult;
using test_support::RunCommand;
using test_support::TempDir;

constexpr const char* kShotAt = "3000";  // the colours have faded in and the ball moves

// A headless run of 300 ms in an empty folder that records `name` into `out`.
CommandResult Record(const std::string& exe, const TempDir& out, const std::string& name) {
  const TempDir empty;
  // The recording goes to the caller's folder, as the empty one is gone once this returns.
  return RunCommand({exe, "--headless", "--stop-at", "300", "--video", out.Path(name)},
                    empty.Dir());
}

}  // namespace

tools::RgbaImage Shot(const std::string& exe, const std::filesystem::path& cwd,
                      std::vector<std::string> extra) {
  const TempDir out;
  // The stop at 3100 has to stay later than the shot at 3000, or the run would end before taking
  // it.
  std::vector<std::string> argv = {
      exe,    "--headless",   "--stop-at",
      "3100", "--screenshot", std::string(kShotAt) + ":" + out.Path("shot.png")};
  argv.insert(argv.end(), extra.begin(), extra.end());
  const auto run = RunCommand(argv, cwd);
  // ASSERT_ macros need a function that returns void, so a failure here is recorded and the image
  // is still returned.
  EXPECT_EQ(run.status, 124) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  tools::RgbaImage shot;
  std::string error;
  EXPECT_TRUE(tools::ReadPng(out.Path("shot.png"), shot, error)) << error;
  return shot;
}

void ExpectGameWithoutEncoders(const std::string& exe, const std::filesystem::path& module) {
  const TempDir empty, out;
  const tools::RgbaImage shot = Shot(exe, empty.Dir());
  // The reference is told where its pictures are, while the game under test has to find them
  // itself from the same empty folder.
  const tools::RgbaImage expected = Shot(BOUNCE_EXE, empty.Dir(), {"--dir", BOUNCE_DATA_DIR});
  EXPECT_EQ(shot.width, 320);
  EXPECT_TRUE(shot.rgba == expected.rgba) << "not the default pictures";

  const auto gif = Record(exe, out, "clip.gif");
  EXPECT_EQ(gif.status, 124) << gif.err;
  EXPECT_EQ(gif.err, "");
  EXPECT_EQ(out.Read("clip.gif").substr(0, 6), "GIF89a");

  const auto mp4 = Record(exe, out, "clip.mp4");
  EXPECT_EQ(mp4.status, 2);
  // The whole message is compared, so a change to its wording or to the module's path has to be
  // made here too.
  EXPECT_EQ(mp4.err, "bounce: --video " + out.Path("clip.mp4") +
                         ": the encoders for .mp4, .webm and .mkv are not installed (no " +
                         module.string() +
                         "): install the package bounce-video, or record a .gif\n");
}

void ExpectRecordsMp4(const std::string& exe) {
  const TempDir out;
  const auto mp4 = Record(exe, out, "clip.mp4");
  EXPECT_EQ(mp4.status, 124) << mp4.err;
  EXPECT_EQ(mp4.err, "");
  // An MP4 starts with a box whose first four bytes are its size, so the type is read from offset
  // 4.
  EXPECT_EQ(out.Read("clip.mp4").substr(4, 4), "ftyp");
}

}  // namespace install_test
