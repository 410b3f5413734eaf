// The command-line contract of the executable: options, outputs and their faults.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "e2e/run_bounce.h"
#include "support/process.h"
#include "support/run_command.h"

namespace {

using e2e::RunBounce;
using e2e::Scratch;

// Runs the real executable as a user would and judges it by what its caller can observe: exit
// status, the text on standard output and standard error, and the files it writes. Each test gets
// its own fixture, whose constructor fills a scratch directory with test pictures; Headless puts
// the options for that directory in front of a test's own. Most tests hand those arguments to
// RunBounce and then read the outputs back from the scratch directory. The terminal test and the
// unwritable screenshot test start the process themselves, because one needs a terminal as
// standard error and the other may have to change user.
class Host : public ::testing::Test {
 protected:
  Host() { e2e::WriteTestPictures(scratch); }
  std::vector<std::string> Headless(std::vector<std::string> extra) const {
    std::vector<std::string> args = {"--headless", "--dir", scratch.Dir().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  Scratch scratch;
};

// Everything written to a terminal that `body` gives the run as its standard error.
template <typename Body>
std::string OnATerminal(Body body) {
  // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  // On failure the body is not run, and the text returned holds no carriage return, so the
  // caller's line count fails and prints it.
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no terminal";
  const std::string slave = ::ptsname(master);
  // The body has to wait for its run to end, because the loop below takes what is there and does
  // not wait for more. Nothing reads the master meanwhile, so the output must fit in the
  // terminal's buffer.
  body(slave);
  std::string text;
  char buffer[4096];
  pollfd p{master, POLLIN, 0};
  // With a zero timeout the poll only asks whether text is left. Once the other side is closed and
  // drained, POLLIN is no longer set and the loop ends.
  while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  return text;
}

TEST_F(Host, OnATerminalAHeadlessRunShowsItsProgressInPlaceAndWipesItAtTheEnd) {
  // The stop time is three hours of virtual time: 3 x 3600 x 1000 = 10800000 ms. The run must be
  // over within 60 real seconds.
  const std::string shown = OnATerminal([&](const std::string& terminal) {
    test_support::Process run(
        {.argv = {BOUNCE_EXE, "--headless", "--dir", scratch.Dir().string(), "--stop-at",
                  "10800000", "--trace", scratch.Path("t.jsonl")},
         .stderrPath = terminal});
    EXPECT_EQ(run.Wait(std::chrono::seconds(60)), 124);
  });
  // Three hours take a second or more: a few lines at most four a second, each from the start of
  // the line, none on a line of its own, and spaces over the last at the end.
  const std::size_t lines = static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\r'));
  EXPECT_GE(lines, 2u) << shown;
  EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
  EXPECT_NE(shown.find("played at "), std::string::npos) << shown;
  EXPECT_NE(shown.find("x real time; --trace "), std::string::npos) << shown;
  // The text ends in a carriage return, so the search starts one character before it to find the
  // return that begins the wipe. For a tail of return, five spaces, return, the first character
  // after the found return that is not a space must be the very last one.
  const std::size_t last = shown.rfind('\r', shown.size() - 2);
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(shown.find_first_not_of(' ', last + 1), shown.size() - 1) << "wiped at the end";

  // Into a file, as in every other test: nothing.
  const auto run = RunBounce(scratch, Headless({"--stop-at", "10800000"}));
  EXPECT_EQ(run.status, 124);
  EXPECT_EQ(run.err, "");
}

TEST_F(Host, BadHostInputGetsOneLineAndStatus2) {
  scratch.Write("bad-keys.txt", "0 2A\n100 XY\n");
  scratch.Write("back-keys.txt", "100 2A\n50 AA\n");
  scratch.Write("long-line.txt", "0 2A\n" + std::string(5000, '#') + "\n");
  scratch.Write("bell.txt", "0 \a\n");
  // A hard link gives one file two unrelated names, so comparing paths cannot show that they are
  // the same; a case below names both as outputs.
  std::filesystem::create_hard_link(scratch.Path("bad-keys.txt"), scratch.Path("linked.txt"));
  scratch.Write("keys.txt", "0 2A\n");
  std::filesystem::create_symlink(scratch.Path("6pozadie.pcx"), scratch.Path("background"));
  // The inputs that cases below also name as outputs. Their contents are kept here and compared
  // after all the cases, so a refusal that came after the file had been truncated would show.
  const std::string inputs[] = {"keys.txt", "6picts.pcx", "6pozadie.pcx"};
  std::vector<std::string> before;
  for (const auto& input : inputs) before.push_back(scratch.Read(input));
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  };
  // Each case holds the arguments and a piece of the expected message. Cases without Headless give
  // no picture directory, or a bad one on purpose.
  const std::vector<Case> cases = {
      {{"--headless", "--bogus"}, "unknown option '--bogus'"},
      {{"--headless", "--keys"}, "--keys needs an argument"},
      {{"--headless", "--stop-at", "later"}, "--stop-at"},
      // A value is echoed on one line, its control characters escaped.
      {{"--headless", "--stop-at", "1\n2"}, "--stop-at wants milliseconds, got '1\\x0A2'"},
      {{"--headless", "--video-size", "\x1b[2J"}, "got '\\x1B[2J'"},
      {Headless({"--keys", scratch.Path("absent.txt")}), "absent.txt"},
      {Headless({"--keys", scratch.Path("bad-keys.txt")}), "bad-keys.txt: line 2: bad code 'XY'"},
      {Headless({"--keys", scratch.Path("back-keys.txt")}), "line 2: time 50 is earlier"},
      {Headless({"--trace", "/nonexistent-dir/trace.jsonl"}), "/nonexistent-dir/trace.jsonl"},
      {Headless({"--record-keys", scratch.Dir().string()}), scratch.Dir().string()},
      {Headless({"--wav", "/nonexistent-dir/a.wav"}), "/nonexistent-dir/a.wav"},
      {Headless({"--screenshot", "10:/nonexistent-dir/a.png"}), "/nonexistent-dir/a.png"},
      {{"--headless", "--dir", "/nonexistent-dir"}, "/nonexistent-dir"},
      {Headless({"--keys", scratch.Dir().string()}), "a directory, not a key script"},
      {Headless({"--keys", "/dev/zero"}), "--keys /dev/zero: a device, not a key script"},
      {Headless({"--keys", scratch.Path("long-line.txt")}), "line 2: longer than 4096 bytes"},
      {Headless({"--keys", scratch.Path("bell.txt")}), "bad code '\\x07' (two hex digits)"},
      {Headless({"--trace", ""}), "option --trace needs a non-empty argument"},
      {Headless({"--wav", ""}), "option --wav needs a non-empty argument"},
      {Headless({"--trace", scratch.Path("out"), "--wav", scratch.Dir().string() + "/./out"}),
       "--trace " + scratch.Path("out") + " and --wav " + scratch.Dir().string() +
           "/./out name the same file"},
      {Headless({"--record-keys", scratch.Path("k"), "--screenshot", "10:" + scratch.Path("k")}),
       "name the same file"},
      {Headless({"--screenshot", "10:" + scratch.Path("linked.txt"), "--trace",
                 scratch.Path("bad-keys.txt")}),
       "name the same file"},
      // Inputs named as outputs, by their own names, another case, a link, or "./"; a short
      // run, should one start.
      {Headless({"--stop-at", "100", "--keys", scratch.Path("keys.txt"), "--wav",
                 scratch.Path("keys.txt")}),
       "--wav " + scratch.Path("keys.txt") + " is the --keys script, not an output"},
      {Headless({"--stop-at", "100", "--trace", scratch.Path("6picts.pcx")}),
       "--trace " + scratch.Path("6picts.pcx") + " is a picture that the game reads"},
      {Headless({"--stop-at", "100", "--record-keys", scratch.Dir().string() + "/./6PICTS.PCX"}),
       "6PICTS.PCX is a picture that the game reads"},
      {Headless({"--stop-at", "100", "--screenshot", "10:" + scratch.Path("background")}),
       "background is a picture that the game reads"},
  };
  for (const auto& c : cases) {
    const auto run = RunBounce(scratch, c.args);
    EXPECT_EQ(run.status, 2) << c.mentions;
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    // Exactly one line end also proves the escaping: the value with a line feed in it, echoed raw,
    // would make two.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "") << c.mentions;
  }
  for (std::size_t i = 0; i < std::size(inputs); ++i) {
    EXPECT_EQ(scratch.Read(inputs[i]), before[i]) << inputs[i];
  }
  // On a file system that tells case apart, opening that output would have created a new file
  // beside the real picture.
  EXPECT_FALSE(std::filesystem::exists(scratch.Path("6PICTS.PCX")));
}

TEST_F(Host, AScreenshotThatCannotBeWrittenIsRefusedWithTheReason) {
  const std::string readOnly = scratch.Path("read-only");
  std::filesystem::create_directory(readOnly);
  // Only the owner's write bit is taken away; the other permissions stay as they were.
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  // A plain file used as a directory in a path gives the "Not a directory" reason.
  scratch.Write("file", "");
  struct Case {
    std::string file, reason;
  };
  for (const Case& c : {Case{readOnly + "/a.png", "Permission denied"},
                        Case{"/nonexistent-dir/a.png", "No such file or directory"},
                        Case{scratch.Dir().string(), "Is a directory"},
                        Case{scratch.Path("file") + "/a.png", "Not a directory"}}) {
    std::vector<std::string> args = Headless({"--screenshot", "10:" + c.file});
    // Permissions bind only another user.
    if (geteuid() == 0) {
      // Root may write in a read-only directory, so as root the program is started through setpriv
      // as nobody; otherwise the first case would write its picture.
      args.insert(args.begin(),
                  {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", BOUNCE_EXE});
    } else {
      args.insert(args.begin(), BOUNCE_EXE);
    }
    // RunCommand takes the whole command line, whose first word is either setpriv or the
    // executable.
    const auto run = test_support::RunCommand(args);
    EXPECT_EQ(run.status, 2) << c.reason;
    EXPECT_EQ(run.err, "bounce: cannot write --screenshot " + c.file + ": " + c.reason + "\n");
  }
}

TEST_F(Host, HelpAndVersion) {
  const auto help = RunBounce(scratch, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--headless", "--keys", "--record-keys", "--stop-at", "--screenshot",
                             "--wav", "--trace", "--heap"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const auto version = RunBounce(scratch, {"--version"});
  EXPECT_EQ(version.status, 0);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the version itself open.
  EXPECT_EQ(version.out.rfind("bounce ", 0), 0u);
}

TEST_F(Host, StopAtSwitchesOffAtThatVirtualTime) {
  const auto run =
      RunBounce(scratch, Headless({"--stop-at", "2500", "--trace", scratch.Path("t.jsonl")}));
  EXPECT_EQ(run.status, 124);
  const auto trace = e2e::ReadTrace(scratch.Path("t.jsonl"));
  ASSERT_FALSE(trace.empty());
  // Trace times are in microseconds: 2500 ms is 2500000.
  EXPECT_LE(trace.back().t, 2500000u);
  // Being switched off is not the game ending by itself, so no exit event is written.
  EXPECT_NE(trace.back().event, "exit");
}

TEST_F(Host, ARunIsTheSameEveryTimeAndARecordingReplaysIt) {
  scratch.Write("keys.txt", "100 36\n900.5 B6\n1200 2A\n2500.25 1E\n3100 01\n");
  // The tag names the outputs, so that the three runs do not overwrite each other's. Status 0
  // rather than 124 means the script's last key ended the game.
  auto run = [&](const std::string& keys, const std::string& tag) {
    const auto r =
        RunBounce(scratch, Headless({"--keys", keys, "--trace", scratch.Path(tag + ".jsonl"),
                                     "--record-keys", scratch.Path(tag + ".keys"), "--screenshot",
                                     "2000:" + scratch.Path(tag + ".png")}));
    EXPECT_EQ(r.status, 0) << r.err;
  };
  run(scratch.Path("keys.txt"), "a");
  run(scratch.Path("keys.txt"), "b");
  // The third run plays what the first one recorded, so it has to come after it.
  run(scratch.Path("a.keys"), "c");
  EXPECT_EQ(scratch.Read("a.jsonl"), scratch.Read("b.jsonl"));
  EXPECT_EQ(scratch.Read("a.jsonl"), scratch.Read("c.jsonl"));
  EXPECT_EQ(scratch.Read("a.png"), scratch.Read("c.png"));
  // The recording writes every time with three decimals, so 900.5 comes back as 900.500.
  EXPECT_EQ(scratch.Read("a.keys"),
            "100.000 36\n900.500 B6\n1200.000 2A\n2500.250 1E\n3100.000 01\n");
}

// Reads four bytes, lowest first, by starting at the highest: 80 BB 00 00 gives 0, 0, BB, then
// BB80, which is 48000. Without the cast to an unsigned byte, a char such as 80 could be negative
// and set all the higher bits. The caller makes sure that at + 3 is inside the string.
std::uint32_t Le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
  return v;
}

TEST_F(Host, TheWavHoldsTheSpeakerAsMono16BitAt48kHz) {
  const auto r = RunBounce(scratch, Headless({"--stop-at", "4000", "--wav", scratch.Path("a.wav"),
                                              "--trace", scratch.Path("t.jsonl")}));
  ASSERT_EQ(r.status, 124);
  const std::string wav = scratch.Read("a.wav");
  // The header fields below reach up to byte 43, so a shorter file must stop the test here.
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(wav, 24), 48000u);
  EXPECT_EQ(Le32(wav, 28), 96000u);       // bytes a second: mono, 16 bits
  // These four bytes hold two 16-bit fields; the mask keeps the first, the block align.
  EXPECT_EQ(Le32(wav, 32) & 0xFFFF, 2u);  // block align
  // One millisecond is 48 samples of 2 bytes, 96 bytes, so 4000 ms make 384000.
  EXPECT_EQ(Le32(wav, 40), 4000u * 96u);  // four seconds of data
  EXPECT_EQ(wav.size(), 44u + 4000u * 96u);
  // The samples are copied as they lie in the file, which takes a little-endian machine for
  // granted.
  std::vector<std::int16_t> s((wav.size() - 44) / 2);
  std::memcpy(s.data(), wav.data() + 44, s.size() * 2);

  // The first tone, from the trace: 1000 Hz for 200 ms, about 400 zero crossings; silence
  // before it.
  const auto trace = e2e::ReadTrace(scratch.Path("t.jsonl"));
  // Zero stands for no tone found. Events with 0 Hz are silences and are passed over.
  std::uint64_t on = 0;
  for (const auto& e : trace) {
    if (e.event == "speaker" && e.hz > 0) {
      on = e.t;
      break;
    }
  }
  ASSERT_GT(on, 0u);
  // Microseconds to samples: a tone at 2000000 would start at sample 96000 and end 200 x 48 = 9600
  // samples later. The loop below does not check the end of the sound, so the tone must be over
  // before the four seconds are.
  const std::size_t from = on * 48 / 1000, to = from + 200 * 48;
  int crossings = 0;
  // A crossing is a change of sign between neighbours, with zero counted as positive. A tone of
  // 1000 Hz has 200 periods in 200 ms, with two crossings each.
  for (std::size_t i = from + 1; i < to; ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
  EXPECT_NEAR(crossings, 400, 3);
  int loudBefore = 0;
  // Up to 30 of the 32767 steps still count as silence.
  for (std::size_t i = 0; i < from; ++i) loudBefore += std::abs(s[i]) > 30;
  EXPECT_EQ(loudBefore, 0);
}

}  // namespace
