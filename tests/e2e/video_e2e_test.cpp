// --video through the real executable, read back with Debian's ffprobe and ffmpeg.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "e2e/run_bounce.h"
#include "host/session/image_files.h"
#include "platform/hardware/crt_timing.h"
#include "support/run_command.h"

namespace {

using e2e::RunBounce;
using e2e::Scratch;

// About 70.09 frames a second, so one frame lasts about 14.27 ms. It stays a quotient because the
// MP4 has to report exactly this fraction.
constexpr double kFramesPerSecond = 125875.0 / 1796.0;
constexpr int kRunMs = 4000;
// Has to lie before kRunMs, so that the recording still holds the frame the screenshot is compared
// with.
constexpr int kShotMs = 3000;

// One row of expectations for each kind of file. `ext` also names the outputs of that format's
// run: a.mp4, mp4.jsonl and mp4.png for the first row.
struct Format {
  std::string ext;
  std::string video;
  std::string audio;  // empty: no sound
  // The stored size, not the shape on screen: 320 x 200 only becomes 4:3 through pixels that are
  // not square.
  int width, height;
};

const std::vector<Format> kFormats = {
    {"mp4", "h264", "aac", 960, 720},
    {"webm", "vp9", "opus", 960, 720},
    {"mkv", "ffv1", "flac", 320, 200},
    {"gif", "gif", "", 640, 480},
};

// ffprobe's key=value lines for each stream, then the file's.
using Fields = std::map<std::string, std::string>;
// The output has no section markers (nw=1), so the keys mark the borders: codec_name opens a
// stream and duration opens the file's section. A file with picture and sound gives three
// sections, and the file's is the last.
std::vector<Fields> Probe(const std::string& path) {
  const auto run = test_support::RunCommand(
      {"ffprobe", "-v", "error", "-show_entries",
       "stream=codec_type,codec_name,width,height,sample_aspect_ratio,r_frame_rate,start_time,"
       "pix_fmt:format=duration",
       "-of", "default=nw=1", path});
  EXPECT_EQ(run.status, 0) << run.err;
  // Starting with one empty section keeps back() valid. The first codec_name fills it, which is
  // why only a later one opens a new section.
  std::vector<Fields> sections(1);
  std::size_t at = 0;
  while (at < run.out.size()) {
    const std::size_t end = run.out.find('\n', at);
    const std::string line = run.out.substr(at, end - at);
    // A last line without a newline is still taken: substr clips at the end of the text, and `at`
    // then stops the loop.
    at = end == std::string::npos ? run.out.size() : end + 1;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    if (key == "codec_name" && !sections.back().empty()) sections.emplace_back();
    if (key == "duration") sections.emplace_back();
    sections.back()[key] = line.substr(eq + 1);
  }
  return sections;
}

// Takes "125875/1796" as well as a plain number. Text that is no number makes stod throw, which
// fails the test.
double Rational(const std::string& text) {
  const auto slash = text.find('/');
  if (slash == std::string::npos) return std::stod(text);
  return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

// One picture or all the sound of a file, decoded by ffmpeg.
std::string Decode(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The output is standard output, whose name tells ffmpeg no format, so the callers have to give
  // one with -f.
  argv.push_back("-");
  const auto run = test_support::RunCommand(argv);
  // EXPECT, because ASSERT cannot be used in a function that returns a value. A failed decode
  // therefore goes on to the caller with whatever output there was.
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}
// Picks the frame by its number, counted from 0. The comma inside eq() is escaped because a bare
// one would end the filter. The scaling comes after the selection, so it works on the chosen frame
// alone. The result is three bytes a pixel: 192000 for 320 x 200.
std::string Frame(const std::string& path, std::uint64_t n, const std::string& scale = "") {
  std::string filter = "select=eq(n\\," + std::to_string(n) + ")";
  if (!scale.empty()) filter += "," + scale;
  return Decode(
      {"-i", path, "-vf", filter, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24"});
}
// Whatever the file holds comes back as mono at 48 kHz, so sample i belongs to the moment i / 48
// ms.
std::vector<std::int16_t> Sound(const std::string& path) {
  const std::string raw =
      Decode({"-i", path, "-map", "0:a", "-f", "s16le", "-ac", "1", "-ar", "48000"});
  std::vector<std::int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  return samples;
}

// The recordings are made once, one run for each format, and shared by the tests.
class Video : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<Scratch>();
    e2e::WriteTestPictures(*scratch_);
    for (const Format& f : kFormats) {
      // Video, trace and screenshot come from the same run, so the tests can compare their times
      // and pictures directly.
      std::vector<std::string> args = {"--headless",
                                       "--dir",
                                       scratch_->Dir().string(),
                                       "--stop-at",
                                       std::to_string(kRunMs),
                                       "--video",
                                       Path("a." + f.ext),
                                       "--trace",
                                       Path(f.ext + ".jsonl"),
                                       "--screenshot",
                                       std::to_string(kShotMs) + ":" + Path(f.ext + ".png")};
      // Only this format keeps the sound without loss, so only its run needs a WAV to be compared
      // with byte for byte.
      if (f.ext == "mkv") args.insert(args.end(), {"--wav", Path("a.wav")});
      const auto run = RunBounce(*scratch_, args);
      // 124 is the status of a run that ended at --stop-at. A failure here returns at once, and
      // the remaining formats are not recorded.
      ASSERT_EQ(run.status, 124) << run.err;
      ASSERT_EQ(run.err, "");
    }
  }
  static void TearDownTestSuite() { scratch_.reset(); }
  static std::string Path(const std::string& name) { return scratch_->Path(name); }

  // The VGA frame of the screenshot: the first whose retrace starts at or after its moment.
  static std::uint64_t ShotFrame() {
    // The retrace times are in microseconds, hence the factor 1000. At 14.27 ms a frame, 3000 ms
    // leads to a number around 210.
    std::uint64_t n = 0;
    while (platform::crt::RetraceStartOfFrame(n) < kShotMs * 1000u) ++n;
    return n;
  }
  static std::vector<std::uint8_t> Shot(const std::string& ext) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    std::string error;
    EXPECT_TRUE(host::ReadPng(Path(ext + ".png"), w, h, rgb, error)) << error;
    return rgb;
  }

  // Static because GoogleTest makes a new fixture object for each test, while the recordings have
  // to outlast them all.
  static std::unique_ptr<Scratch> scratch_;
};
std::unique_ptr<Scratch> Video::scratch_;

TEST_F(Video, EachFormatHasItsCodecsA4To3PictureTheVgasRateAndTheRunsLength) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.ext);
    const auto sections = Probe(Path("a." + f.ext));
    // One section for each stream and one for the file. It is an ASSERT because the sections are
    // indexed below.
    ASSERT_EQ(sections.size(), f.audio.empty() ? 2u : 3u);
    const Fields& v = sections[0];
    EXPECT_EQ(v.at("codec_type"), "video");
    EXPECT_EQ(v.at("codec_name"), f.video);
    EXPECT_EQ(std::stoi(v.at("width")), f.width);
    EXPECT_EQ(std::stoi(v.at("height")), f.height);
    // The shape the picture is shown in: its size through the shape of its pixels.
    std::string sar = v.at("sample_aspect_ratio");
    // ffprobe says N/A when the file states no pixel shape; that counts as square.
    if (sar == "N/A") sar = "1:1";
    // Turns the ratio into a form Rational can divide. For 320 x 200 it has to be 5:6, since 320 *
    // 5/6 / 200 = 4/3; for 960 x 720 it is 1:1.
    sar[sar.find(':')] = '/';
    EXPECT_DOUBLE_EQ(f.width * Rational(sar) / f.height, 4.0 / 3.0);
    EXPECT_NEAR(std::stod(v.at("start_time")), 0.0, 0.0005);
    const double length = std::stod(sections.back().at("duration"));
    // GIF delays are whole centiseconds, so the length may be 1% off, 40 ms here. The checks of
    // rate and sound below do not apply to it.
    if (f.ext == "gif") {
      EXPECT_NEAR(length, kRunMs / 1000.0, kRunMs / 1000.0 * 0.01);
      continue;
    }
    EXPECT_NEAR(length, kRunMs / 1000.0, 1.0 / kFramesPerSecond);
    EXPECT_NEAR(Rational(v.at("r_frame_rate")), kFramesPerSecond, 0.001);
    const Fields& a = sections[1];
    EXPECT_EQ(a.at("codec_type"), "audio");
    EXPECT_EQ(a.at("codec_name"), f.audio);
  }
  // MP4 keeps the rate exactly; Matroska's times are in milliseconds.
  EXPECT_EQ(Probe(Path("a.mp4"))[0].at("r_frame_rate"), "125875/1796");
  EXPECT_EQ(Probe(Path("a.mp4"))[0].at("pix_fmt"), "yuv420p");
}

TEST_F(Video, TheFirstToneSoundsWhenTheTraceSaysInEveryFormatWithSound) {
  for (const Format& f : kFormats) {
    if (f.audio.empty()) continue;
    SCOPED_TRACE(f.ext);
    std::uint64_t on = 0;
    for (const auto& e : e2e::ReadTrace(Path(f.ext + ".jsonl"))) {
      // A speaker event with hz at 0 starts no tone, so it is passed over.
      if (e.event == "speaker" && e.hz > 0) {
        on = e.t;
        break;
      }
    }
    ASSERT_GT(on, 0u);
    const auto samples = Sound(Path("a." + f.ext));
    // 4000 is about an eighth of full scale, which keeps the faint traces a lossy codec can leave
    // before a tone from counting as its start.
    const auto loud = std::find_if(samples.begin(), samples.end(),
                                   [](std::int16_t s) { return std::abs(s) > 4000; });
    ASSERT_NE(loud, samples.end());
    const double heardMs = static_cast<double>(loud - samples.begin()) / 48.0;
    const double tracedMs = static_cast<double>(on) / 1000.0;
    // Less than a frame. An AAC encoder's usual 1024 samples of priming, 21.3 ms at 48 kHz, would
    // already fail if the file did not account for them.
    EXPECT_NEAR(heardMs, tracedMs, 10.0);
    std::printf("%s: first tone heard at %.2f ms, traced at %.2f ms\n", f.ext.c_str(), heardMs,
                tracedMs);
  }
}

TEST_F(Video, TheLosslessSoundIsTheWav) {
  const std::string wav = scratch_->Read("a.wav");
  const auto samples = Sound(Path("a.mkv"));
  // The samples are taken to start after a 44-byte header. This check also keeps the subtractions
  // below from wrapping around.
  ASSERT_GT(wav.size(), 44u);
  ASSERT_EQ(samples.size() * 2, wav.size() - 44);
  EXPECT_EQ(std::memcmp(samples.data(), wav.data() + 44, wav.size() - 44), 0);
}

TEST_F(Video, TheLosslessFrameAtARetraceIsTheScreenshot) {
  // No scaling is asked for: this file keeps the 320 x 200 picture, so every byte has to match.
  const std::string frame = Frame(Path("a.mkv"), ShotFrame());
  const auto shot = Shot("mkv");
  ASSERT_EQ(frame.size(), shot.size());
  EXPECT_EQ(std::memcmp(frame.data(), shot.data(), shot.size()), 0);
}

TEST_F(Video, TheMp4FrameScaledBackIsCloseToTheScreenshot) {
  // Each of the 320 x 200 pixels is the average of an area of 3 x 3.6 pixels. Matrix and range are
  // named so that ffmpeg does not assume others and shift the colours.
  const std::string frame =
      Frame(Path("a.mp4"), ShotFrame(),
            "scale=320:200:flags=area:in_color_matrix=bt709:in_range=tv:out_range=pc");
  const auto shot = Shot("mp4");
  ASSERT_EQ(frame.size(), shot.size());
  double squares = 0;
  for (std::size_t i = 0; i < shot.size(); ++i) {
    // The bytes arrive as char, which may be signed: without the inner cast, 200 could be read as
    // -56.
    const double d = static_cast<double>(static_cast<std::uint8_t>(frame[i])) - shot[i];
    squares += d * d;
  }
  // 30 dB means a mean squared error of about 65, or some 8 steps of 255 in each channel. Equal
  // pictures divide by zero, which gives infinity and passes.
  const double psnr = 10 * std::log10(255.0 * 255.0 * static_cast<double>(shot.size()) / squares);
  EXPECT_GE(psnr, 30.0);
  std::printf("MP4 against the screenshot: PSNR %.1f dB\n", psnr);
}

TEST_F(Video, TheGifShowsTheVgasOwnColoursWithSharpPixels) {
  // Chosen by time and not by number: with at least 2 centiseconds a picture, a GIF holds at most
  // 50 a second and cannot have one for every VGA frame. As -ss follows -i, ffmpeg decodes from
  // the start and drops what comes earlier.
  const std::string frame = Decode({"-i", Path("a.gif"), "-ss", std::to_string(kShotMs / 1000.0),
                                    "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24"});
  const auto shot = Shot("gif");
  ASSERT_EQ(frame.size(), 640u * 480u * 3u);
  auto colour = [](const std::uint8_t* p) { return p[0] << 16 | p[1] << 8 | p[2]; };
  // The screenshot's colours serve as the permitted set, so a ball that is a few pixels further on
  // does not count as foreign.
  std::set<int> shown;
  for (std::size_t i = 0; i < shot.size(); i += 3) shown.insert(colour(&shot[i]));
  const auto* gif = reinterpret_cast<const std::uint8_t*>(frame.data());
  int foreign = 0;
  for (std::size_t i = 0; i < frame.size(); i += 3) foreign += !shown.count(colour(gif + i));
  EXPECT_EQ(foreign, 0) << "pixels in colours the display did not show";
  // At each source pixel's centre the same colour, but where the ball and paddle moved.
  int same = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Across, the centre is simply 2x + 1. Down, rows are 2.4 pixels high: y = 0 gives 1 and y =
      // 199 gives 478, so the index stays inside the picture.
      const int gx = (2 * x + 1) * 640 / 640, gy = (2 * y + 1) * 480 / 400;
      same += colour(gif + 3 * (gy * 640 + gx)) == colour(&shot[3 * (y * 320 + x)]);
    }
  }
  // More than 62720 of the 64000 pixels have to agree.
  EXPECT_GT(same, 320 * 200 * 98 / 100);

  // Every picture is shown for 2 centiseconds or more, which browsers honour.
  const auto delays =
      test_support::RunCommand({"ffprobe", "-v", "error", "-show_entries", "packet=duration", "-of",
                                "csv=p=0", Path("a.gif")});
  ASSERT_EQ(delays.status, 0);
  int pictures = 0, shortest = 1 << 30;
  for (std::size_t at = 0; at < delays.out.size();) {
    const std::size_t end = delays.out.find('\n', at);
    shortest = std::min(shortest, std::stoi(delays.out.substr(at, end - at)));
    ++pictures;
    at = end == std::string::npos ? delays.out.size() : end + 1;
  }
  EXPECT_GT(pictures, 100);
  EXPECT_GE(shortest, 2);
}

TEST(VideoSignal, AStopSignalFinishesTheFileWithItsIndex) {
  Scratch scratch;
  e2e::WriteTestPictures(scratch);
  for (const std::string ext : {"mp4", "webm", "mkv"}) {
    SCOPED_TRACE(ext);
    const std::string path = scratch.Path("s." + ext);
    // No --stop-at, so nothing but the signal is meant to end this run.
    e2e::Child child(scratch, {"--headless", "--dir", scratch.Dir().string(), "--video", path});
    ASSERT_TRUE(e2e::WaitUntil([&] {
      std::error_code ec;
      // On failure file_size returns the largest value there is, which would pass for a big file;
      // `!ec` keeps the wait going until the file exists.
      return std::filesystem::file_size(path, ec) > 200000 && !ec;
    }));
    child.Signal(SIGTERM);
    const auto run = child.Wait();
    // 128 + 15, the customary status for an end by SIGTERM.
    EXPECT_EQ(run.status, 143) << run.err;
    EXPECT_EQ(run.err, "");
    // The length comes from the file's own header or index, and every frame is there.
    const auto sections = Probe(path);
    ASSERT_EQ(sections.size(), 3u);
    const double length = std::stod(sections.back().at("duration"));
    EXPECT_GT(length, 0.5);
    // -count_frames makes ffprobe decode the stream and count, instead of trusting a number in the
    // header. At a length of 2 s, 140 frames are due, give or take 2.
    const auto count = test_support::RunCommand({"ffprobe", "-v", "error", "-count_frames",
                                                 "-select_streams", "v", "-show_entries",
                                                 "stream=nb_read_frames", "-of", "csv=p=0", path});
    EXPECT_EQ(count.err, "");
    EXPECT_NEAR(std::stod(count.out), length * kFramesPerSecond, 2.0);
  }
}

// What a player finds in an MP4 that was never finished: every frame from the start up to
// where it ends, picture and sound side by side, decoded without an error.
void ExpectPlayableFrom0(const std::string& path, double atLeast) {
  const auto decoded =
      test_support::RunCommand({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"});
  EXPECT_EQ(decoded.status, 0);
  EXPECT_EQ(decoded.err, "");
  const auto count = test_support::RunCommand(
      {"ffprobe", "-v", "error", "-count_frames", "-show_entries",
       "stream=codec_type,nb_read_frames,start_time:format=duration", "-of", "default=nw=1", path});
  ASSERT_EQ(count.status, 0) << count.err;
  // Finds the first line with the key, which for start_time and nb_read_frames is the first
  // stream's, meant to be the picture. A missing key gives an empty string, on which stod throws
  // and fails the test.
  const auto field = [&](const std::string& key, std::size_t from = 0) {
    const std::size_t at = count.out.find(key + "=", from);
    return at == std::string::npos
               ? std::string()
               : count.out.substr(at + key.size() + 1,
                                  count.out.find('\n', at) - at - key.size() - 1);
  };
  const double length = std::stod(field("duration"));
  EXPECT_GT(length, atLeast);
  EXPECT_EQ(field("start_time"), "0.000000") << "the picture from the first frame";
  EXPECT_NEAR(std::stod(field("nb_read_frames")), length * kFramesPerSecond, 2.0 * kFramesPerSecond)
      << "a frame for every VGA frame, up to a fragment's worth short of the sound";
  EXPECT_NE(count.out.find("codec_type=audio"), std::string::npos) << count.out;
}

TEST(VideoCutShort, AnMp4KilledMidwayPlaysUpToItsLastFragment) {
  Scratch scratch;
  e2e::WriteTestPictures(scratch);
  const std::string path = scratch.Path("killed.mp4");
  e2e::Child child(scratch, {"--headless", "--dir", scratch.Dir().string(), "--video", path});
  // A few seconds in: past the first fragments, whatever the encoders hold back.
  ASSERT_TRUE(e2e::WaitUntil([&] {
    std::error_code ec;
    return std::filesystem::file_size(path, ec) > 400000 && !ec;
  }));
  // SIGKILL cannot be caught, so the program gets no chance to complete the file: what is already
  // written has to be playable as it stands.
  child.Signal(SIGKILL);
  EXPECT_EQ(child.Wait().status, e2e::kKilledBySignal + SIGKILL);
  ExpectPlayableFrom0(path, 4.0);
}

TEST(VideoCutShort, AnMp4OnAFullDiskPlaysUpToWhereTheDiskFilled) {
  Scratch scratch;
  e2e::WriteTestPictures(scratch);
  const std::string path = scratch.Path("full.mp4");
  e2e::Spawn spawn;
  // Far less than 30 s of video needs, so the limit is hit in the middle of the recording.
  spawn.fileSizeLimit = 300000;
  const auto run = RunBounce(
      scratch,
      {"--headless", "--dir", scratch.Dir().string(), "--stop-at", "30000", "--video", path},
      spawn);
  // 74 is EX_IOERR in sysexits.h, an output that failed, as opposed to the 124 of a run that
  // reached its end.
  EXPECT_EQ(run.status, 74);
  EXPECT_NE(run.err.find("--video " + path + ": File too large"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_LE(std::filesystem::file_size(path), spawn.fileSizeLimit);
  ExpectPlayableFrom0(path, 3.0);
}

TEST(VideoCutShort, AnMp4IntoAPipePlaysAsItComes) {
  Scratch scratch;
  e2e::WriteTestPictures(scratch);
  const std::string pipe = scratch.Path("pipe.mp4");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string received;
  // The reader has to be running before the program starts: opening a FIFO blocks until both ends
  // are open, and a full pipe blocks the writer. It reads until the writer closes its end. A pipe
  // cannot be sought in, so the MP4 has to be written strictly forwards.
  std::thread reader([&] {
    std::ifstream in(pipe, std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  const auto run = RunBounce(scratch, {"--headless", "--dir", scratch.Dir().string(), "--stop-at",
                                       "4000", "--video", pipe});
  // Only after the join is `received` complete and free to be read from this thread.
  reader.join();
  EXPECT_EQ(run.status, 124) << run.err;
  EXPECT_EQ(run.err, "");
  scratch.Write("received.mp4", received);
  ExpectPlayableFrom0(scratch.Path("received.mp4"), 3.9);
}

TEST(VideoThreads, X264TakesAThreadForEach384x256PixelsUpToTheCoresLessOne) {
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  for (int core = 0; core < 10; ++core) {
    // The cases pin the program to cores by number, so all ten have to be available to the test
    // itself.
    if (!CPU_ISSET(core, &mine)) GTEST_SKIP() << "wants cores 0 to 9";
  }
  Scratch scratch;
  e2e::WriteTestPictures(scratch);
  // The expected count is the pixels over 384 * 256 = 98304, rounded up, with the cores less one
  // as the ceiling. 960 x 720 gives 7.03, so 8 on ten cores but 2 on three; 1920 x 1440 could use
  // 29 and gets 9.
  struct Case {
    std::string cores;
    std::string size;
    std::string threads;
  };
  // x264 names its settings in the stream itself, threads among them.
  const Case cases[] = {
      // The cores less one, and never none.
      {"0", "960x720", "threads=1"},
      {"0-2", "960x720", "threads=2"},
      {"0-9", "1920x1440", "threads=9"},
      // What the size can use.
      {"0-9", "960x720", "threads=8"},
      {"0-9", "320x240", "threads=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cores + " " + c.size);
    const std::string path = scratch.Path("cores" + c.cores + "-" + c.size + ".mp4");
    // Started through taskset instead of RunBounce, so that the restriction to the cores already
    // holds when the program counts them.
    const auto run = test_support::RunCommand({"taskset", "-c", c.cores, BOUNCE_EXE, "--headless",
                                               "--dir", scratch.Dir().string(), "--stop-at", "300",
                                               "--video", path, "--video-size", c.size});
    ASSERT_EQ(run.status, 124) << run.err;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The leading space matters: x264 also writes lookahead_threads= and sliced_threads=, which
    // must not match.
    const std::size_t at = bytes.find(" threads=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.substr(at + 1, bytes.find(' ', at + 1) - at - 1), c.threads);
  }
}

TEST(VideoFaults, AreRefusedOrReportedAsTheOtherOutputsAre) {
  Scratch scratch;
  e2e::WriteTestPictures(scratch);
  // Status 2 stands for arguments that are refused, 74 for an output that fails while being
  // written. `mentions` is only a part of the message.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string mentions;
  };
  std::vector<Case> cases = {
      {{"--video", scratch.Path("clip.avi")}, 2, "--video wants a file ending in .mp4"},
      {{"--video", "/nonexistent-dir/a.mp4"}, 2, "/nonexistent-dir/a.mp4"},
      {{"--video", scratch.Dir().string() + "/"}, 2, "--video wants a file ending"},
      {{"--video", scratch.Path("a.mp4"), "--video-size", "800x500"}, 2, "must be 4:3"},
      {{"--video", scratch.Path("a.mkv"), "--video-size", "640x480"}, 2, "does not apply"},
  };
  for (const Format& f : kFormats) {
    const std::string full = scratch.Path("full." + f.ext);
    // Writing to /dev/full always fails with ENOSPC. The link gives the device a name with the
    // ending that --video demands.
    std::filesystem::create_symlink("/dev/full", full);
    cases.push_back({{"--video", full}, 74, full + ": No space left on device"});
  }
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless", "--dir", scratch.Dir().string(), "--stop-at",
                                     "300"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = RunBounce(scratch, args);
    EXPECT_EQ(run.status, c.status) << c.mentions;
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    // One newline means one message: a failure must not be reported a second time on the way out.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // A refusal has to come before the output is created, so neither the wrong ending nor the wrong
  // shape may leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(scratch.Path("clip.avi")));
  EXPECT_FALSE(std::filesystem::exists(scratch.Path("a.mp4")));
}

}  // namespace
