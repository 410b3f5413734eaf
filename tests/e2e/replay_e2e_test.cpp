// Replays on the command line: recorded, played, checked, and refused when they cannot be.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_bounce.h"
#include "host/core/hash64.h"
#include "host/core/replay.h"
#include "host/core/sha256.h"

namespace {

using e2e::RunBounce;
using e2e::Scratch;
namespace fs = std::filesystem;

// Each test gets a fresh fixture, so its own `scratch` with the test pictures already in it. The
// fixed names rec.keys and rec.replay can therefore be reused from test to test.
class Replays : public ::testing::Test {
 protected:
  // `scratch` is declared last in the class but, being a member, it is constructed before this
  // body runs.
  Replays() { e2e::WriteTestPictures(scratch); }
  std::vector<std::string> Headless(std::vector<std::string> extra) const {
    std::vector<std::string> args = {"--headless", "--dir", scratch.Dir().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  // Records a run of `keys` (a key script) and gives the replay's text.
  std::string Record(const std::string& keys, const std::vector<std::string>& more = {},
                     int status = 0) {
    // The file names are fixed: a second call in one test overwrites the first recording. Tests
    // also use both files directly by name after the call.
    scratch.Write("rec.keys", keys);
    std::vector<std::string> args = {"--keys", scratch.Path("rec.keys"), "--record-replay",
                                     scratch.Path("rec.replay")};
    args.insert(args.end(), more.begin(), more.end());
    const auto run = RunBounce(scratch, Headless(args));
    // A wrong status is recorded without stopping the test, since gtest's fatal ASSERT macros
    // cannot be used in a function that returns a value.
    EXPECT_EQ(run.status, status) << run.err;
    return scratch.Read("rec.replay");
  }
  // `name` is relative to the scratch folder. The status is left unchecked here because some
  // callers expect a refusal or a mismatch.
  e2e::Run Verify(const std::string& name, std::vector<std::string> more = {}) const {
    std::vector<std::string> args = {"--replay", scratch.Path(name), "--verify"};
    args.insert(args.end(), more.begin(), more.end());
    return RunBounce(scratch, Headless(args));
  }
  Scratch scratch;
};

// The text with its last line made the true sum again, as a writer of another build would end it.
std::string Resigned(std::string text) {
  // The sum covers every byte before the '# sum' line, so that line is cut off first and the rest
  // hashed as it stands. The text must have such a line: without one, rfind gives npos and erase
  // throws.
  text.erase(text.rfind("# sum"));
  char sum[32];
  std::snprintf(sum, sizeof sum, "# sum %016llx\n",
                static_cast<unsigned long long>(host::Hash64(text.data(), text.size())));
  return text + sum;
}

// Changes the first occurrence only. If `from` is absent the test is marked failed and the text
// comes back unchanged, because replace at npos would throw and hide the message.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Read as binary so the digest is of the exact bytes. A file that cannot be opened gives the
// digest of no bytes rather than an error, so callers must hash a picture while it still exists.
std::string FileSha256(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return host::Sha256::Hex(host::Sha256::Of(bytes));
}

// Every way a run ends is recorded so that its replay ends there too, and is checked alike.
TEST_F(Replays, ARecordedRunVerifiesHoweverItEnded) {
  // `status` is what the recording run must return and `end` is text that the replay must contain.
  // The check of the replay returns 0 in each case, even where the recorded run returned 124 or
  // 203.
  struct Case {
    const char* what;
    std::string keys;
    std::vector<std::string> more;
    int status;
    std::string end;
  };
  // The three endings are a run that exits by itself on a key, one cut off from outside at 2600
  // ms, and one that fails with an empty key script. The last also shows that the heap size
  // travels in the replay, since Verify passes no --heap.
  for (const Case& c : std::vector<Case>{
           {"Esc", "500 36\n1700 B6\n2100 01\n", {}, 0, " exit 0\n"},
           {"--stop-at", "500 36\n1700 B6\n", {"--stop-at", "2600"}, 124, "# end 2600.000 off\n"},
           {"too little heap", "", {"--heap", "80383"}, 203, " exit 203\n"},
       }) {
    const std::string text = Record(c.keys, c.more, c.status);
    EXPECT_NE(text.find(c.end), std::string::npos) << c.what << "\n" << text;
    const auto run = Verify("rec.replay");
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.what;
    // rfind with position 0 can match only at the very start, so this is a "starts with" test.
    EXPECT_EQ(run.out.rfind("bounce: " + scratch.Path("rec.replay") + ": verified, ", 0), 0u)
        << c.what << ": " << run.out;
    // One newline, together with the prefix above, means that the verdict is a single line.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << c.what << ": " << run.out;
    // Played again and recorded again, it is the same file.
    const auto again = RunBounce(scratch, Headless({"--replay", scratch.Path("rec.replay"),
                                                    "--record-replay", scratch.Path("again")}));
    EXPECT_EQ(scratch.Read("again"), text) << c.what << ": " << again.err;
  }
}

// A replay renders as its keys do: the same run, the same file.
TEST_F(Replays, AReplayRendersAsAVideoOfItsRun) {
  // Only the files that Record leaves behind matter here, so its returned text is dropped.
  Record("2000 36\n2600 B6\n", {"--stop-at", "3000"}, 124);
  // A key script does not say when the run ends, so --stop-at must be repeated to get the same
  // length, and the status is 124. The replay below carries its own end, needs no --stop-at and
  // returns 0.
  const auto keys = RunBounce(scratch, Headless({"--keys", scratch.Path("rec.keys"), "--stop-at",
                                                 "3000", "--video", scratch.Path("keys.gif")}));
  EXPECT_EQ(keys.status, 124) << keys.err;
  const auto replay = RunBounce(
      scratch, Headless({"--replay", scratch.Path("rec.replay"), "--video", scratch.Path("r.gif")}));
  EXPECT_EQ(replay.status, 0) << replay.err;
  // Guards the comparison below, which two empty files would also pass.
  EXPECT_GT(scratch.Read("r.gif").size(), 1000u);
  // Compared inside EXPECT_TRUE so that a failure does not print the bytes of two GIF files.
  EXPECT_TRUE(scratch.Read("r.gif") == scratch.Read("keys.gif"));
}

// A signal stops the run after everything of its moment; the replay stops there too.
TEST_F(Replays, ARunStoppedByASignalVerifies) {
  // The stop moment, 360000000 ms, is 100 hours of run time, so the signal and not --stop-at is
  // what ends the run.
  scratch.Write("hold.keys", "300 2A\n");
  e2e::Child child(
      scratch, {"--dir", scratch.Dir().string(), "--headless", "--keys", scratch.Path("hold.keys"),
                "--record-replay", scratch.Path("signal.replay"), "--stop-at", "360000000"});
  // Gives the child time to start and get into its run before the signal arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  child.Signal(SIGTERM);
  const auto run = child.Wait();
  // 143 is 128 plus 15, the number of SIGTERM.
  EXPECT_EQ(run.status, 143) << run.err;
  const std::string text = scratch.Read("signal.replay");
  // The pattern spans two lines: the end line must finish with "stop" and the sum line must follow
  // it directly, so the replay was completed despite the signal.
  EXPECT_NE(text.find(" stop\n# sum "), std::string::npos) << text.substr(text.size() - 200);
  const auto verify = Verify("signal.replay");
  EXPECT_EQ(verify.status, 0) << verify.err;
}

// The recording is passed to --keys instead of --replay and the keys are written out again. Just
// the four codes may come back, with times in three decimals (500 becomes 500.000), so no other
// line of the replay is taken for a key.
TEST_F(Replays, AReplayIsAKeyScriptOfTheCodesThatReachedThePort) {
  Record("500 36\n1700 B6\n2100 2A\n2150 AA\n", {"--stop-at", "3000"}, 124);
  const auto keys = RunBounce(scratch, Headless({"--keys", scratch.Path("rec.replay"), "--stop-at",
                                                 "3000", "--record-keys", scratch.Path("k")}));
  EXPECT_EQ(keys.status, 124) << keys.err;
  EXPECT_EQ(scratch.Read("k"), "500.000 36\n1700.000 B6\n2100.000 2A\n2150.000 AA\n");
}

// A run that another build would play otherwise: the keys moved by 100 ms, the replay signed
// again. The frame named is the first whose picture differs, which screenshots of both runs
// show: alike one frame before it, unlike at it.
TEST_F(Replays, AMismatchNamesTheFirstFrameThatDiffersAndWhatDiffers) {
  const std::string text = Record("2000 36\n2600 B6\n", {"--stop-at", "3600"}, 124);
  // Without the new sum the edit would be refused as corrupted, with status 2, before any frame
  // was played. With it the run is played and the mismatch gives status 65.
  scratch.Write("moved.replay", Resigned(Replaced(text, "2000.000 36", "2100.000 36")));
  const auto run = Verify("moved.replay");
  EXPECT_EQ(run.status, 65) << run.err;
  EXPECT_EQ(run.out, "");
  const std::string prefix = "bounce: " + scratch.Path("moved.replay") + ": frame ";
  ASSERT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
  EXPECT_NE(run.err.find("differs: picture"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  // "frame N (T ms) differs": the moment of the frame.
  const auto open = run.err.find('(');
  // stod reads the number after the parenthesis and stops at " ms".
  const double ms = std::stod(run.err.substr(open + 1));
  // Runs a key script without any replay and returns the PNG taken at `at` ms, so the named frame
  // is checked independently of the replay code. Asking 14.3 ms early lands about 0.032 ms before
  // the previous retrace, a margin that absorbs rounding in the printed time.
  auto shot = [&](const char* keys, double at, const std::string& name) {
    scratch.Write("k", keys);
    const auto r = RunBounce(
        scratch, Headless({"--keys", scratch.Path("k"), "--stop-at", "3600", "--screenshot",
                           std::to_string(at) + ":" + scratch.Path(name)}));
    EXPECT_EQ(r.status, 124) << r.err;
    return scratch.Read(name);
  };
  // A frame lasts 14.268 ms: the first retrace at or after 14.3 ms earlier is the frame before.
  EXPECT_TRUE(shot("2000 36\n2600 B6\n", ms - 14.3, "a0.png") ==
              shot("2100 36\n2600 B6\n", ms - 14.3, "b0.png"));
  // Asked at the printed moment itself, the screenshots show the named frame, where the two runs
  // must already look different.
  EXPECT_FALSE(shot("2000 36\n2600 B6\n", ms, "a1.png") ==
               shot("2100 36\n2600 B6\n", ms, "b1.png"));

  // Without --verify the run plays on and keeps its own status, saying that it differs.
  const auto played = RunBounce(scratch, Headless({"--replay", scratch.Path("moved.replay")}));
  EXPECT_EQ(played.status, 0) << played.err;
  EXPECT_EQ(played.err.rfind(prefix, 0), 0u) << played.err;
}

// What cannot be a whole replay of this format is refused before anything runs: no output is
// made.
TEST_F(Replays, BadReplaysGetOneLineAndStatus2AndNothingRuns) {
  const std::string text = Record("500 36\n", {"--stop-at", "1500"}, 124);
  // Half of the text loses the end of the file, and with it the sum line.
  scratch.Write("truncated.replay", text.substr(0, text.size() / 2));
  // One key code changes and the old sum stays, which is what makes it count as corrupted.
  scratch.Write("corrupted.replay", Replaced(text, "500.000 36", "500.000 37"));
  // The sum is not renewed here either, yet the expected message is about the format: the version
  // has to be looked at before the sum.
  scratch.Write("future.replay", Replaced(text, "# bounce replay 1", "# bounce replay 2"));
  scratch.Write("keys.replay", "500 36\n");
  fs::create_directory(scratch.Path("folder.replay"));
  {
    // resize_file needs an existing file, so an empty one is made first. It is then grown to
    // 67108865 bytes, one more than the 64 MiB limit.
    std::ofstream(scratch.Path("large.replay")).close();
    fs::resize_file(scratch.Path("large.replay"), (std::uintmax_t{64} << 20) + 1);
  }
  struct Case {
    std::string file;
    std::string says;
  };
  for (const Case& c : std::vector<Case>{
           {"truncated.replay", "truncated: it ends before its '# sum' line"},
           {"corrupted.replay", "corrupted: its contents do not give the sum on its last line"},
           {"future.replay",
            "made by a newer bounce: replay format 2, and this one reads format 1"},
           {"keys.replay", "not a replay (its first line is not '# bounce replay 1')"},
           {"folder.replay", "a directory, not a replay"},
           {"large.replay", "larger than 64 MiB, not a replay"},
           {"absent.replay", "No such file or directory"},
       }) {
    // Outputs of an earlier case must not be mistaken for this one's. Removing a file that is not
    // there is no error.
    fs::remove(scratch.Path("t.jsonl"));
    const auto run = RunBounce(scratch, Headless({"--replay", scratch.Path(c.file), "--verify",
                                                  "--trace", scratch.Path("t.jsonl")}));
    EXPECT_EQ(run.status, 2) << c.file;
    // The whole of stderr is compared, so nothing may be printed besides this line.
    EXPECT_EQ(run.err, "bounce: --replay " + scratch.Path(c.file) + ": " + c.says + "\n") << c.file;
    EXPECT_FALSE(fs::exists(scratch.Path("t.jsonl"))) << c.file << ": an output was made";
  }
}

TEST_F(Replays, OtherPicturesAreNamedWithBothHashesBeforeAnythingRuns) {
  Record("500 36\n", {"--stop-at", "1500"}, 124);
  const fs::path other = fs::path(BOUNCE_DATA_DIR);
  // Verify would pass the scratch folder as --dir, so the command is spelled out to point at the
  // other pictures.
  const auto run = RunBounce(scratch, {"--headless", "--dir", other.string(), "--replay",
                                       scratch.Path("rec.replay"), "--verify"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  const std::string expected = "bounce: --replay " + scratch.Path("rec.replay") +
                               " was made over other pictures than those in " + other.string() +
                               ": 6picts.pcx is " + FileSha256(scratch.Dir() / "6picts.pcx") +
                               " in the replay and " + FileSha256(other / "6picts.pcx") +
                               " here; 6pozadie.pcx is " +
                               FileSha256(scratch.Dir() / "6pozadie.pcx") + " in the replay and " +
                               FileSha256(other / "6pozadie.pcx") + " here\n";
  EXPECT_EQ(run.err, expected);
  // A picture gone is named so too.
  const std::string background = FileSha256(scratch.Dir() / "6pozadie.pcx");
  // The hash was taken just above because the file is gone from here on. The other picture stays,
  // and the ": " that starts the expected text shows that the missing one is named first.
  fs::remove(scratch.Path("6pozadie.pcx"));
  const auto gone = Verify("rec.replay");
  EXPECT_EQ(gone.status, 2);
  EXPECT_NE(gone.err.find(": 6pozadie.pcx is " + background + " in the replay and missing here\n"),
            std::string::npos)
      << gone.err;
}

TEST_F(Replays, StopAtVerifiesUpToItsMoment) {
  Record("500 36\n1700 B6\n2100 01\n");
  // Only the key at 500 ms falls before the stop. At 14.268 ms a frame, 1000 ms holds 70 whole
  // frames (70 × 14.268 = 998.76). Under --verify an early stop gives 0 where a plain run gives
  // 124.
  const auto run = Verify("rec.replay", {"--stop-at", "1000"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("verified up to 1000.000 ms (--stop-at), 70 frames and 1 checkpoints"),
            std::string::npos)
      << run.out;
}

TEST_F(Replays, OptionsThatCannotGoTogetherAreRefused) {
  Record("500 36\n", {"--stop-at", "1500"}, 124);
  const std::string replay = scratch.Path("rec.replay");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // The last two cases protect inputs from being overwritten by the recording. 6PICTS.PCX is in
  // capitals while the picture on disk is 6picts.pcx, so the comparison must ignore case.
  for (const Case& c : std::vector<Case>{
           {Headless({"--verify"}), "--verify needs --replay FILE"},
           {{"--dir", scratch.Dir().string(), "--replay", replay, "--verify"},
            "--verify needs --headless"},
           {Headless({"--replay", replay, "--keys", replay}), "--replay and --keys both give"},
           {Headless({"--replay", replay, "--heap", "100000"}), "leave out --heap"},
           {Headless({"--replay", replay, "--record-replay", replay}),
            "--record-replay " + replay + " is the --replay file, not an output"},
           {Headless({"--record-replay", scratch.Path("6PICTS.PCX")}),
            "is a picture that the game reads"},
       }) {
    const auto run = RunBounce(scratch, c.args);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // The refused --record-replay onto the replay itself must not have emptied the file. Its first
  // 17 characters are the whole format line.
  EXPECT_EQ(scratch.Read("rec.replay").substr(0, 17), "# bounce replay 1");
}

}  // namespace
