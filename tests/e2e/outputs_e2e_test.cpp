// Nothing lost: the outputs of a run survive signals, full disks and bad paths.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "e2e/run_bounce.h"
#include "host/session/image_files.h"
#include "host/session/key_script.h"
#include "platform/hardware/crt_timing.h"

namespace {

using e2e::Child;
using e2e::RunBounce;
using e2e::Scratch;
using e2e::Spawn;
namespace fs = std::filesystem;

std::uint32_t Le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
  return v;
}

std::uint64_t FileSize(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// The header of a plain WAV says how much it holds: true to the file, whole samples.
void ExpectTrueWavHeader(const std::string& wav) {
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
  EXPECT_EQ(wav.size() % 2, 0u);
}

// Every line whole: a JSON object and its line end, the last one included.
void ExpectWholeJsonLines(const std::string& text) {
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::size_t from = 0;
  while (from < text.size()) {
    const auto end = text.find('\n', from);
    ASSERT_NE(end, std::string::npos) << "a cut line at the end: " << text.substr(from);
    const std::string line = text.substr(from, end - from);
    EXPECT_TRUE(line.size() > 2 && line.front() == '{' && line.back() == '}') << line;
    EXPECT_EQ(line.rfind("{\"t\":", 0), 0u) << line;
    from = end + 1;
  }
}

Spawn Ignoring(int signal) {
  Spawn spawn;
  spawn.ignoredSignals = {signal};
  return spawn;
}
Spawn StdoutTo(const std::string& path) {
  Spawn spawn;
  spawn.stdoutPath = path;
  return spawn;
}
// A disk that is full once a file reaches `bytes`.
Spawn FullAt(std::uint64_t bytes) {
  Spawn spawn;
  spawn.fileSizeLimit = bytes;
  return spawn;
}

// Microseconds as the milliseconds of the command line.
std::string Millis(std::uint64_t us) {
  return std::to_string(us / 1000) + "." + std::to_string(1000 + us % 1000).substr(1);
}

// An hour of the Shift keys going down and up, so that a recording has lines all the time.
std::string BusyKeys() {
  std::string keys;
  const char* codes[] = {"2A", "AA", "36", "B6"};
  for (int i = 0; i < 3600 * 4; ++i) keys += std::to_string(i * 250) + " " + codes[i % 4] + "\n";
  return keys;
}

class Outputs : public ::testing::Test {
 protected:
  Outputs() { e2e::WriteTestPictures(scratch); }
  std::vector<std::string> Headless(std::vector<std::string> extra) const {
    std::vector<std::string> args = {"--headless", "--dir", scratch.Dir().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  std::vector<std::string> AllOutputs(const std::string& tag) const {
    return Headless({"--keys", scratch.Path("keys.txt"), "--wav", scratch.Path(tag + ".wav"),
                     "--trace", scratch.Path(tag + ".jsonl"), "--record-keys",
                     scratch.Path(tag + ".keys")});
  }
  // Until the run has written `bytes` of sound: it is well under way.
  bool WavGrows(const std::string& tag, std::uint64_t bytes) const {
    return e2e::WaitUntil([&] { return FileSize(scratch.Path(tag + ".wav")) > bytes; });
  }
  Scratch scratch;
};

TEST_F(Outputs, AStopSignalEndsTheRunWithEveryOutputCompleteAndItsOwnStatus) {
  scratch.Write("keys.txt", BusyKeys());
  struct Case {
    int signal;
    int status;
  };
  for (const Case c : {Case{SIGTERM, 143}, Case{SIGINT, 130}, Case{SIGHUP, 129}}) {
    SCOPED_TRACE(strsignal(c.signal));
    const std::string tag = "run" + std::to_string(c.signal);
    Child child(scratch, AllOutputs(tag));
    ASSERT_TRUE(WavGrows(tag, 2'000'000));
    child.Signal(c.signal);
    const auto run = child.Wait();
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, "");

    const std::string wav = scratch.Read(tag + ".wav");
    ExpectTrueWavHeader(wav);
    const std::string trace = scratch.Read(tag + ".jsonl");
    ExpectWholeJsonLines(trace);
    const auto events = e2e::ReadTrace(scratch.Path(tag + ".jsonl"));
    ASSERT_FALSE(events.empty());
    EXPECT_NE(events.back().event, "exit");
    // The sound goes on to the moment the machine stopped, after the last event of the trace.
    const std::uint64_t end = events.back().t;
    EXPECT_GE((wav.size() - 44) / 2, end * 48 / 1000);

    // The recording replays: up to the last moment of the trace the same run again, with the
    // same trace, keys and sound.
    std::vector<host::KeyEvent> recorded;
    std::string error;
    ASSERT_TRUE(host::ParseKeyScript(scratch.Read(tag + ".keys"), recorded, error)) << error;
    ASSERT_GT(recorded.size(), 20u);
    auto replay =
        Headless({"--keys", scratch.Path(tag + ".keys"), "--stop-at", Millis(end + 1), "--trace",
                  scratch.Path("replay.jsonl"), "--wav", scratch.Path("replay.wav")});
    ASSERT_EQ(RunBounce(scratch, replay).status, 124);
    EXPECT_EQ(scratch.Read("replay.jsonl"), trace);
    const std::string again = scratch.Read("replay.wav");
    ASSERT_GT(again.size(), 44u);
    EXPECT_EQ(again.substr(44), wav.substr(44, again.size() - 44));
  }
}

TEST_F(Outputs, AStopSignalIgnoredAtTheStartStaysIgnored) {
  scratch.Write("keys.txt", "");
  Child child(scratch, AllOutputs("bg"), Ignoring(SIGINT));
  ASSERT_TRUE(WavGrows("bg", 1'000'000));
  child.Signal(SIGINT);
  const auto before = FileSize(scratch.Path("bg.wav"));
  // Still playing: the sound goes on growing well past where it was.
  EXPECT_TRUE(WavGrows("bg", before + 4'000'000));
  EXPECT_TRUE(child.Running());
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait().status, 143);
  ExpectTrueWavHeader(scratch.Read("bg.wav"));
}

TEST_F(Outputs, ASecondSignalEndsARunThatCannotFinishItsOutputsAtOnce) {
  // Nobody reads the pipe: the sound fills it, and the run waits for ever in a write.
  const std::string fifo = scratch.Path("sound.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Child child(scratch, Headless({"--wav", fifo}));
  const bool full = e2e::WaitUntil([&] {
    int queued = 0;
    return ::ioctl(reader, FIONREAD, &queued) == 0 && queued >= 60000;
  });
  EXPECT_TRUE(full);
  child.Signal(SIGTERM);
  // The first asks for the outputs to be completed, which cannot happen.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(child.Running());
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(std::chrono::seconds(10)).status, 130);
  ::close(reader);
}

// Asleep, with its stop signals' handlers in place: a signal now is one the run answers.
bool AsleepAndListening(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  bool asleep = false;
  std::uint64_t caught = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("State:", 0) == 0) asleep = line.find("S (sleeping)") != std::string::npos;
    if (line.rfind("SigCgt:", 0) == 0) caught = std::stoull(line.substr(7), nullptr, 16);
  }
  return asleep && (caught >> (SIGTERM - 1) & 1) != 0;
}

TEST_F(Outputs, TheFirstStopSignalEndsARunHoweverItIsBlocked) {
  const std::string fifo = scratch.Path("pipe");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Opened by the test before the run: O_RDWR holds both ends, a writer that never writes.
    int heldOpen;
  };
  const Case cases[] = {
      {"--keys with no writer", {"--keys", fifo, "--trace", scratch.Path("t.jsonl")}, 0},
      {"--keys whose writer writes nothing", {"--keys", fifo}, O_RDWR},
      {"--wav with no reader", {"--trace", scratch.Path("t.jsonl"), "--wav", fifo}, 0},
      {"--video with no reader", {"--video", fifo + ".webm"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(fifo);
    fs::remove(fifo + ".webm");
    fs::remove(scratch.Path("t.jsonl"));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((fifo + ".webm").c_str(), 0600), 0);
    const int held = c.heldOpen != 0 ? ::open(fifo.c_str(), c.heldOpen | O_CLOEXEC) : -1;
    Child child(scratch, Headless(c.args));
    EXPECT_TRUE(e2e::WaitUntil([&] { return AsleepAndListening(child.Pid()); }));
    child.Signal(SIGTERM);
    const auto run = child.Wait(std::chrono::seconds(5));
    EXPECT_EQ(run.status, 143);
    EXPECT_EQ(run.err, "");
    // An output opened before the wait is completed: a trace of nothing.
    if (fs::exists(scratch.Path("t.jsonl"))) {
      EXPECT_EQ(scratch.Read("t.jsonl"), "");
    }
    if (held >= 0) ::close(held);
  }
}

TEST_F(Outputs, AfterTheFirstStopSignalAReaderThatTakesNothingIsGivenUp) {
  const std::string fifo = scratch.Path("sound.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  Child child(scratch, Headless({"--wav", fifo, "--trace", scratch.Path("t.jsonl")}));
  // Nobody reads: the sound fills the pipe, and the run waits for room.
  EXPECT_TRUE(e2e::WaitUntil([&] {
    int queued = 0;
    return ::ioctl(reader, FIONREAD, &queued) == 0 && queued >= 60000;
  }));
  child.Signal(SIGTERM);
  const auto run = child.Wait(std::chrono::seconds(10));
  EXPECT_EQ(run.status, 74);
  EXPECT_EQ(run.err,
            "bounce: --wav " + fifo + ": nothing read from it for 2 s after the stop signal\n");
  ExpectWholeJsonLines(scratch.Read("t.jsonl"));
  ::close(reader);
}

TEST_F(Outputs, AnOutputThatCannotBeWrittenIsReportedWithStatus74) {
  scratch.Write("keys.txt", "100 2A\n200 AA\n");
  struct Case {
    std::vector<std::string> args;
    std::string stdoutPath;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"--trace", "/dev/full"}, "", "bounce: --trace /dev/full: No space left on device\n"},
      {{"--record-keys", "/dev/full"},
       "",
       "bounce: --record-keys /dev/full: No space left on device\n"},
      {{"--wav", "/dev/full"}, "", "bounce: --wav /dev/full: No space left on device\n"},
      {{"--screenshot", "1000:/dev/full"},
       "",
       "bounce: --screenshot /dev/full: No space left on device\n"},
      {{"--screenshot", "500:" + scratch.Path("early.png"), "--screenshot",
        "3000.5:" + scratch.Path("late.png")},
       "",
       "bounce: --screenshot " + scratch.Path("late.png") +
           ": the run ended at 2000 ms, before 3000.5 ms\n"},
      // The game's own message cannot be written.
      {{"--dir", scratch.Path("empty")},
       "/dev/full",
       "bounce: standard output: No space left on device\n"},
  };
  fs::create_directory(scratch.Dir() / "empty");
  for (const auto& c : cases) {
    auto args = Headless({"--keys", scratch.Path("keys.txt"), "--stop-at", "2000"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = RunBounce(scratch, args, StdoutTo(c.stdoutPath));
    EXPECT_EQ(run.status, 74) << c.line;
    EXPECT_EQ(run.err, c.line);
  }
  EXPECT_TRUE(fs::exists(scratch.Dir() / "early.png"));
  EXPECT_FALSE(fs::exists(scratch.Dir() / "late.png"));

  for (const char* option : {"--help", "--version"}) {
    const auto run = RunBounce(scratch, {option}, StdoutTo("/dev/full"));
    EXPECT_EQ(run.status, 74) << option;
    EXPECT_EQ(run.err,
              std::string("bounce: ") + option + ": standard output: No space left on device\n");
  }
}

TEST_F(Outputs, AShotWhoseMomentCameWithNoRetraceAfterItIsTheFrameShownThen) {
  // The frame on the screen at 4000 ms is the one of the last retrace before it; the next one
  // comes after the stop at 4001.
  std::uint64_t frame = 0;
  while (platform::crt::RetraceStartOfFrame(frame + 1) <= 4000000) ++frame;
  const std::uint64_t shown = platform::crt::RetraceStartOfFrame(frame);
  ASSERT_GT(platform::crt::RetraceStartOfFrame(frame + 1), 4001000u);
  scratch.Write("keys.txt", "100 2A\n");
  const auto atTheStop =
      RunBounce(scratch, Headless({"--keys", scratch.Path("keys.txt"), "--stop-at", "4001",
                                   "--screenshot", "4000:" + scratch.Path("late.png"),
                                   "--screenshot", "4001:" + scratch.Path("stop.png")}));
  EXPECT_EQ(atTheStop.status, 124) << atTheStop.err;
  EXPECT_EQ(atTheStop.err, "");
  const auto reference = RunBounce(
      scratch, Headless({"--keys", scratch.Path("keys.txt"), "--stop-at", "5000", "--screenshot",
                         Millis(shown) + ":" + scratch.Path("shown.png")}));
  ASSERT_EQ(reference.status, 124);
  ASSERT_FALSE(scratch.Read("shown.png").empty());
  EXPECT_EQ(scratch.Read("late.png"), scratch.Read("shown.png"));
  EXPECT_EQ(scratch.Read("stop.png"), scratch.Read("shown.png"));

  // Before the first retrace the monitor shows black.
  const auto early = RunBounce(
      scratch, Headless({"--stop-at", "1", "--screenshot", "0.5:" + scratch.Path("black.png")}));
  EXPECT_EQ(early.status, 124) << early.err;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::string error;
  ASSERT_TRUE(host::ReadPng(scratch.Path("black.png"), width, height, rgb, error)) << error;
  EXPECT_EQ(width * height, 320 * 200);
  EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 0), static_cast<long>(rgb.size()));
}

TEST_F(Outputs, AReaderThatGoesAwayLosesThatOutputAloneWithStatus74) {
  scratch.Write("keys.txt", BusyKeys());
  const std::string pipe = scratch.Path("out.fifo");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::vector<std::pair<std::string, std::string>> whole = {
      {"--trace", "whole.jsonl"}, {"--record-keys", "whole.keys"}, {"--wav", "whole.wav"}};
  struct Case {
    std::string option, path;
  };
  // `--trace /dev/stdout | head -c 100`, and outputs that name the pipe.
  for (const Case& c :
       {Case{"--trace", "/dev/stdout"}, Case{"--record-keys", pipe}, Case{"--wav", pipe}}) {
    SCOPED_TRACE(c.option);
    for (const auto& [option, file] : whole) fs::remove(scratch.Dir() / file);
    auto args =
        Headless({"--keys", scratch.Path("keys.txt"), "--stop-at", "300000", c.option, c.path});
    for (const auto& [option, file] : whole) {
      if (option != c.option) args.insert(args.end(), {option, scratch.Path(file)});
    }
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // A pipe of one page, so that the run is still writing when the reader goes.
    ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
    Child child(scratch, args, StdoutTo(pipe));
    std::size_t taken = 0;
    EXPECT_TRUE(e2e::WaitUntil([&] {
      char bytes[100];
      const ssize_t n = ::read(reader, bytes, sizeof bytes - taken);
      taken += n > 0 ? static_cast<std::size_t>(n) : 0;
      return taken == sizeof bytes;
    }));
    ::close(reader);
    const auto run = child.Wait();
    EXPECT_EQ(run.status, 74);
    EXPECT_EQ(run.err, "bounce: " + c.option + " " + c.path + ": Broken pipe\n");

    // The others went on to the end of the run.
    if (c.option != "--wav") {
      const std::string wav = scratch.Read("whole.wav");
      ExpectTrueWavHeader(wav);
      EXPECT_EQ(wav.size(), 44u + 300u * 96000u);
    }
    if (c.option != "--trace") ExpectWholeJsonLines(scratch.Read("whole.jsonl"));
    if (c.option != "--record-keys") {
      std::vector<host::KeyEvent> recorded;
      std::string error;
      EXPECT_TRUE(host::ParseKeyScript(scratch.Read("whole.keys"), recorded, error)) << error;
      EXPECT_EQ(recorded.size(), 1200u);  // one every 250 ms for five minutes
    }
  }
}

TEST_F(Outputs, AFullDiskKeepsWholeLinesATrueWavHeaderAndNoHalfPicture) {
  scratch.Write("keys.txt", BusyKeys());
  struct Case {
    std::string option, file;
    std::uint64_t fullAt, lostAtMost;
  };
  // Lines go one at a time; the sound in blocks of two seconds (192,000 bytes), and a block
  // that does not fit is taken back whole.
  for (const Case& c :
       {Case{"--trace", "t.jsonl", 20'000, 100}, Case{"--record-keys", "r.keys", 10'000, 20},
        Case{"--wav", "s.wav", 1'000'000, 192'000}}) {
    const auto run = RunBounce(scratch,
                               Headless({"--keys", scratch.Path("keys.txt"), "--stop-at", "300000",
                                         c.option, scratch.Path(c.file)}),
                               FullAt(c.fullAt));
    EXPECT_EQ(run.status, 74) << c.option;
    EXPECT_EQ(run.err, "bounce: " + c.option + " " + scratch.Path(c.file) + ": File too large\n");
    const std::string written = scratch.Read(c.file);
    EXPECT_LE(written.size(), c.fullAt);
    EXPECT_GE(written.size(), c.fullAt - c.lostAtMost) << c.option;
    if (c.option == "--trace") ExpectWholeJsonLines(written);
    if (c.option == "--record-keys") {
      std::vector<host::KeyEvent> events;
      std::string error;
      EXPECT_TRUE(host::ParseKeyScript(written, events, error)) << error;
      EXPECT_EQ(written.back(), '\n');
    }
    if (c.option == "--wav") ExpectTrueWavHeader(written);
  }

  // A picture that does not fit leaves nothing behind.
  const auto shot =
      Headless({"--stop-at", "3000", "--screenshot", "2500:" + scratch.Path("a.png")});
  ASSERT_EQ(RunBounce(scratch, shot).status, 124);
  const auto whole = FileSize(scratch.Path("a.png"));
  ASSERT_GT(whole, 1000u);
  const auto run = RunBounce(scratch, shot, FullAt(whole / 2));
  EXPECT_EQ(run.status, 74);
  EXPECT_EQ(run.err, "bounce: --screenshot " + scratch.Path("a.png") + ": File too large\n");
  EXPECT_FALSE(fs::exists(scratch.Dir() / "a.png"));
}

TEST_F(Outputs, AnHourOfSoundKeepsTheMemoryFlat) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own memory hides the figure, and an hour takes them minutes";
#endif
  // Peak resident memory of the whole process, read from the kernel when it has ended.
  const auto minutes =
      RunBounce(scratch, Headless({"--stop-at", "300000", "--wav", scratch.Path("a.wav")}));
  ASSERT_EQ(minutes.status, 124);
  const auto hour =
      RunBounce(scratch, Headless({"--stop-at", "3600000", "--wav", scratch.Path("a.wav")}));
  ASSERT_EQ(hour.status, 124);
  EXPECT_EQ(FileSize(scratch.Path("a.wav")), 44u + 3600u * 96000u);
  EXPECT_LT(hour.peakRssKb, 64 * 1024);
  // Twelve times the sound in about the same memory.
  EXPECT_LT(hour.peakRssKb, minutes.peakRssKb + 4 * 1024);
}

TEST_F(Outputs, APictureThatIsNotAFileIsRefusedAtOnce) {
  const auto picture = scratch.Dir() / "6pozadie.pcx";
  auto fifo = [&] { return ::mkfifo(picture.c_str(), 0600) == 0; };
  auto socket = [&] {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, picture.c_str(), sizeof address.sun_path - 1);
    const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return bound;
  };
  auto device = [&] { return ::symlink("/dev/zero", picture.c_str()) == 0; };
  auto directory = [&] { return fs::create_directory(picture); };
  struct Case {
    const char* kind;
    std::function<bool()> make;
  };
  for (const Case& c : {Case{"FIFO", fifo}, Case{"socket", socket}, Case{"device", device},
                        Case{"directory", directory}}) {
    fs::remove_all(picture);
    ASSERT_TRUE(c.make()) << c.kind;
    const auto run = RunBounce(scratch, Headless({"--stop-at", "60000"}));
    EXPECT_EQ(run.status, 1) << c.kind;
    EXPECT_EQ(run.out, "ERROR: Access denied - cannot open pcx-file!\r\n\r\n") << c.kind;
  }
}

}  // namespace
