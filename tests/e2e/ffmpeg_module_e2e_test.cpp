// FFmpeg's encoders in a module of their own: mapped only by a run that records with them,
// found beside the executable, and refused in one line when missing or of another build.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/run_bounce.h"
#include "support/run_command.h"

namespace {

namespace fs = std::filesystem;
using e2e::Scratch;

// The libraries whose pages a run without an FFmpeg recording must not carry.
const std::vector<std::string> kFfmpegFiles = {"/libavcodec.so", "/libavformat.so", "/libavutil.so",
                                               "/bounce-ffmpeg.so"};

std::vector<std::string> MappedFfmpeg(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> found;
  for (std::string line; std::getline(maps, line);) {
    for (const std::string& name : kFfmpegFiles) {
      if (line.find(name) != std::string::npos &&
          std::find(found.begin(), found.end(), name) == found.end()) {
        found.push_back(name);
      }
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Each run's sound goes into a pipe that nobody reads: once it holds far more than the WAV's
// header, which is written before the run, the run is under way, and it waits there with
// everything it has loaded.
TEST(FfmpegModule, OnlyARecordingThroughFfmpegMapsItsLibraries) {
  struct Case {
    std::string video;  // the --video file, empty for none
    bool mapsFfmpeg;
  };
  const std::vector<Case> cases = {{"", false}, {"a.gif", false}, {"a.mp4", true}};
  std::vector<std::string> all = kFfmpegFiles;
  std::sort(all.begin(), all.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video.empty() ? "no video" : c.video);
    Scratch scratch;
    e2e::WriteTestPictures(scratch);
    const std::string pipe = scratch.Path("sound.wav");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::vector<std::string> args = {"--headless", "--dir", scratch.Dir().string(), "--wav", pipe};
    if (!c.video.empty()) args.insert(args.end(), {"--video", scratch.Path(c.video)});
    e2e::Child child(scratch, args);
    const bool underWay = e2e::WaitUntil([&] {
      int queued = 0;
      return ::ioctl(reader, FIONREAD, &queued) == 0 && queued >= 4096;
    });
    const std::vector<std::string> mapped = MappedFfmpeg(child.Pid());
    ::close(reader);
    ASSERT_TRUE(underWay) << child.Wait().err;
    EXPECT_EQ(mapped, c.mapsFfmpeg ? all : std::vector<std::string>{});
  }
}

TEST(FfmpegModule, ExportsItsEntryAlone) {
  const auto run = test_support::RunCommand({"nm", "-D", "--defined-only", BOUNCE_FFMPEG_MODULE});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(run.out.find(' ') + 1), "T bounce_ffmpeg_module\n") << run.out;
}

// The executable copied to a folder of its own, with what is beside it in place of the module.
// A recording through FFmpeg is refused before the run, naming the file and the reason; a GIF,
// which needs none of it, is still written.
TEST(FfmpegModule, AMissingOrForeignModuleIsRefusedInOneLine) {
  struct Case {
    std::string name;
    std::string module;  // the file put beside the executable, empty for none
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"missing", "", "bounce-ffmpeg.so): install the package bounce-video, or record a .gif"},
      {"not a library", std::string(200, '#'), "bounce-ffmpeg.so: invalid ELF header"},
      {"another build", BOUNCE_OTHER_BUILD_MODULE, "is of another build (bounce 0.0.0 other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    e2e::WriteTestPictures(scratch);
    const fs::path bin = scratch.Dir() / "bin";
    fs::create_directories(bin);
    fs::copy_file(BOUNCE_EXE, bin / "bounce");
    if (c.module.find('/') != std::string::npos) {
      fs::copy_file(c.module, bin / "bounce-ffmpeg.so");
    } else if (!c.module.empty()) {
      scratch.Write("bin/bounce-ffmpeg.so", c.module);
    }
    const auto run = [&](const std::string& video, std::vector<std::string> more = {}) {
      std::vector<std::string> argv = {(bin / "bounce").string(),
                                       "--headless",
                                       "--dir",
                                       scratch.Dir().string(),
                                       "--stop-at",
                                       "300",
                                       "--video",
                                       scratch.Path(video)};
      argv.insert(argv.end(), more.begin(), more.end());
      return test_support::RunCommand(argv);
    };
    // The refusal leaves no file the run made, the WAV's opened before it included, and a file
    // of the player's at the video's path as it was.
    const auto mp4 = run("t.mp4", {"--wav", scratch.Path("t.wav")});
    EXPECT_EQ(mp4.status, 2);
    EXPECT_EQ(mp4.err.rfind("bounce: --video " + scratch.Path("t.mp4") + ": ", 0), 0u) << mp4.err;
    EXPECT_NE(mp4.err.find(c.reason), std::string::npos) << mp4.err;
    EXPECT_EQ(std::count(mp4.err.begin(), mp4.err.end(), '\n'), 1) << mp4.err;
    EXPECT_FALSE(fs::exists(scratch.Path("t.mp4")));
    EXPECT_FALSE(fs::exists(scratch.Path("t.wav")));
    scratch.Write("mine.mp4", "the player's own");
    EXPECT_EQ(run("mine.mp4").status, 2);
    EXPECT_EQ(scratch.Read("mine.mp4"), "the player's own");

    const auto gif = run("t.gif");
    EXPECT_EQ(gif.status, 124) << gif.err;
    EXPECT_EQ(scratch.Read("t.gif").substr(0, 6), "GIF89a");
  }
}

}  // namespace
