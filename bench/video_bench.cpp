// --video: the wall time and the processor time (every encoder thread counted) that 10 s of
// play cost, at the default size and at the large ones where the encoders' threads matter.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "host/core/run_program.h"
#include "host/session/disk_file_system.h"
#include "host/video/video_recorder.h"
#include "platform/machine.h"

namespace {

// Each iteration is a whole recording: a new recorder and a new machine, 10 s of virtual play,
// then the finishing of the file, all inside the timed loop.
void BM_VideoOfPlay(benchmark::State& state, const char* extension, host::VideoSize size = {}) {
  constexpr platform::Micros kRun = 10000000;
  // The process ID keeps benches running at the same time off each other's file; iterations of one
  // run reuse the path.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("bounce-bench-" + std::to_string(::getpid()) + extension))
                               .string();
  host::DiskFileSystem files(BOUNCE_DATA_DIR);
  for (auto _ : state) {
    std::string error;
    std::optional<host::VideoSize> asked;
    // A width of 0 leaves `asked` empty, so no size is requested from the recorder.
    if (size.width != 0) asked = size;
    auto video = host::video::VideoRecorder::Open("--video", path, asked, {}, error);
    if (!video) {
      state.SkipWithError(error.c_str());
      break;
    }
    platform::Machine m({.files = &files});
    m.AddListener(video.get());
    // The paddle goes right and left, so that more than the ball moves.
    for (platform::Micros t = 2500000; t + 1500000 < kRun; t += 2000000) {
      // Rounds start at 2.5, 4.5 and 6.5 s; 8.5 s fails the test, as 8.5 + 1.5 is not below 10.
      // The last key is let go at 8.2 s, before the power-off.
      m.ScheduleKey(t, 0x36);
      m.ScheduleKey(t + 700000, 0xB6);
      m.ScheduleKey(t + 1000000, 0x2A);
      m.ScheduleKey(t + 1700000, 0xAA);
    }
    m.PowerOffAt(kRun, 0);
    const int status = host::RunProgram(m);
    // The clock tells an early end from the power-off; the status alone could not, since a program
    // may also exit with 0.
    if (m.Now() < kRun) {
      state.SkipWithError(("the game ended with code " + std::to_string(status)).c_str());
      break;
    }
    if (!video->Finish(m.Now())) {
      state.SkipWithError("the video could not be written");
      break;
    }
    // Read only after Finish, so that the size is the finished file's; each iteration overwrites
    // it, leaving the last one's.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  }
  // Placed after the loop so that the runs that break out on an error clean up too; a file that
  // does not exist is no error here.
  std::filesystem::remove(path);
}
// Without a size argument, `size` keeps its default.
BENCHMARK_CAPTURE(BM_VideoOfPlay, mp4, ".mp4")
    ->Unit(benchmark::kSecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_VideoOfPlay, webm, ".webm")
    ->Unit(benchmark::kSecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_VideoOfPlay, mkv, ".mkv")
    ->Unit(benchmark::kSecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_VideoOfPlay, gif, ".gif")
    ->Unit(benchmark::kSecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_VideoOfPlay, mp4_1920x1440, ".mp4", host::VideoSize{1920, 1440})
    ->Unit(benchmark::kSecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_VideoOfPlay, webm_1920x1440, ".webm", host::VideoSize{1920, 1440})
    ->Unit(benchmark::kSecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_VideoOfPlay, mp4_4096x3072, ".mp4", host::VideoSize{4096, 3072})
    ->Unit(benchmark::kSecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);
// At 12,582,912 pixels a frame, about 4.6 times 1920x1440, the count is fixed at one run instead
// of being left to the library.
BENCHMARK_CAPTURE(BM_VideoOfPlay, webm_4096x3072, ".webm", host::VideoSize{4096, 3072})
    ->Unit(benchmark::kSecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
