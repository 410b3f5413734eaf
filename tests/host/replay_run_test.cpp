#include "host/core/replay_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/core/replay.h"
#include "host/core/replay_pictures.h"
#include "host/core/run_program.h"
#include "platform/dos/file_system.h"
#include "platform/machine.h"

namespace {

using host::ReplayMismatch;
using platform::Machine;
using platform::Micros;

// Frames of a made-up run, told to the listeners as the machine would: frame n at n * 14000 µs,
// a pixel that moves, the colours that fade, a tone now and then. `change` may make one frame
// otherwise.
struct MadeUpRun {
  std::uint64_t frames = 300;
  std::function<void(std::uint64_t, Machine&, platform::MachineListener&)> change;

  static Micros At(std::uint64_t n) { return n * 14000; }

  void Play(platform::MachineListener& listener) const {
    platform::MemoryFileSystem files;
    Machine m({.files = &files});
    for (std::uint64_t n = 1; n <= frames; ++n) {
      m.DisplayWindow()[n % 64000] = static_cast<std::uint8_t>(n);
      if (n % 40 == 0) listener.OnSpeaker(At(n) - 500, n % 80 == 0 ? 0.0 : 1000.0);
      if (change) change(n, m, listener);
      listener.OnRetraceStart(At(n), m);
    }
  }
};

host::Replay Record(const MadeUpRun& run, Micros end) {
  host::ReplayRecorder recorder({}, 0);
  run.Play(recorder);
  return recorder.Upto(end);
}

std::optional<ReplayMismatch> Check(const host::Replay& replay, const MadeUpRun& run, Micros end,
                                    Micros from = 0) {
  host::ReplayChecker checker(replay, from);
  run.Play(checker);
  checker.Finish(end);
  return checker.Mismatch();
}

TEST(ReplayChecker, FindsARunAlikeItsReplay) {
  const MadeUpRun run;
  const host::Replay replay = Record(run, MadeUpRun::At(300) + 7);
  // 300 frames: four whole checkpoints and the end's with the 20 frames after them.
  ASSERT_EQ(replay.checkpoints.size(), 5u);
  EXPECT_EQ(replay.checkpoints[3].frame, 280u);
  EXPECT_EQ(replay.checkpoints[3].at, MadeUpRun::At(280));
  EXPECT_EQ(replay.checkpoints[4].digests.size(), 20u);
  host::ReplayChecker checker(replay);
  run.Play(checker);
  checker.Finish(MadeUpRun::At(300) + 7);
  EXPECT_FALSE(checker.Mismatch().has_value()) << host::DescribeMismatch(*checker.Mismatch());
  EXPECT_EQ(checker.Compared(), 5u);
  EXPECT_EQ(checker.Frames(), 300u);

  // The display window past the picture is never seen.
  MadeUpRun unseen;
  unseen.change = [](std::uint64_t n, Machine& m, platform::MachineListener&) {
    if (n == 3) m.DisplayWindow()[64000] = 1;
  };
  EXPECT_FALSE(Check(replay, unseen, MadeUpRun::At(300) + 7).has_value());
}

// Each of the three things the player sees and hears, changed at one frame, is named at that
// frame, whichever interval it falls in.
TEST(ReplayChecker, NamesTheFirstFrameThatDiffersAndWhat) {
  const Micros end = MadeUpRun::At(300) + 7;
  const host::Replay replay = Record(MadeUpRun{}, end);
  struct Case {
    const char* what;
    std::uint64_t frame;
    unsigned differs;
    std::function<void(std::uint64_t, Machine&, platform::MachineListener&)> change;
  };
  for (const Case& c : std::vector<Case>{
           {"a pixel", 101, ReplayMismatch::kPicture,
            [](std::uint64_t n, Machine&m, platform::MachineListener&) {
              if (n == 101) m.DisplayWindow()[63999] = 9;
            }},
           {"a colour", 70, ReplayMismatch::kColours,
            [](std::uint64_t n, Machine&m, platform::MachineListener&) {
              if (n == 70) m.Dac().SetRegister(200, {1, 2, 3});
            }},
           {"a tone", 291, ReplayMismatch::kSound,
            [](std::uint64_t n, Machine&, platform::MachineListener&l) {
              if (n == 291) l.OnSpeaker(MadeUpRun::At(n) - 1, 440.0);
            }},
           {"a tone's moment", 121, ReplayMismatch::kSound,
            [](std::uint64_t n, Machine&, platform::MachineListener&l) {
              if (n == 121) l.OnSpeaker(MadeUpRun::At(n) - 2, 0.0);
            }},
           {"the picture and its colours at once", 222,
            ReplayMismatch::kPicture | ReplayMismatch::kColours,
            [](std::uint64_t n, Machine&m, platform::MachineListener&) {
              if (n == 222) {
                m.DisplayWindow()[5] = 77;
                m.Dac().SetRegister(0, {63, 63, 63});
              }
            }},
       }) {
    MadeUpRun run;
    run.change = c.change;
    const auto mismatch = Check(replay, run, end);
    ASSERT_TRUE(mismatch.has_value()) << c.what;
    EXPECT_EQ(mismatch->frame, c.frame) << c.what;
    EXPECT_EQ(mismatch->at, MadeUpRun::At(c.frame)) << c.what;
    // A hash whose digest bits agree by chance at that frame is said from a later one.
    EXPECT_NE(mismatch->what & c.differs, 0u)
        << c.what << ": " << host::DescribeMismatch(*mismatch);
    EXPECT_EQ(mismatch->what | mismatch->later, c.differs)
        << c.what << ": " << host::DescribeMismatch(*mismatch);
    EXPECT_TRUE(mismatch->located) << c.what;
  }
}

TEST(ReplayChecker, SaysWhatDiffersOnlyFromALaterFrame) {
  host::ReplayMismatch m;
  m.what = ReplayMismatch::kPicture;
  m.frame = 222;
  m.at = 3108000;
  m.later = ReplayMismatch::kColours | ReplayMismatch::kSound;
  m.laterFrame[1] = 223;
  m.laterFrame[2] = 225;
  EXPECT_EQ(host::DescribeMismatch(m),
            "frame 222 (3108.000 ms) differs: picture, then colours from frame 223 and sound "
            "from frame 225");
}

TEST(ReplayChecker, WithoutDigestsNamesTheInterval) {
  const Micros end = MadeUpRun::At(300) + 7;
  host::Replay replay = Record(MadeUpRun{}, end);
  for (host::Checkpoint& c : replay.checkpoints) c.hasDigests = false;
  MadeUpRun run;
  run.change = [](std::uint64_t n, Machine& m, platform::MachineListener&) {
    if (n == 150) m.DisplayWindow()[0] = 1;
  };
  const auto mismatch = Check(replay, run, end);
  ASSERT_TRUE(mismatch.has_value());
  EXPECT_FALSE(mismatch->located);
  EXPECT_EQ(mismatch->firstFrame, 141u);
  EXPECT_EQ(mismatch->frame, 210u);
  EXPECT_EQ(host::DescribeMismatch(*mismatch),
            "a frame from 141 (1974.000 ms) to 210 (2940.000 ms) differs: picture");
}

TEST(ReplayChecker, ComparesTheEnd) {
  const Micros end = MadeUpRun::At(300) + 7;
  const host::Replay replay = Record(MadeUpRun{}, end);
  {
    // Longer than its replay: stopped where the replay ends, and the end's frames compared.
    host::ReplayChecker checker(replay);
    MadeUpRun{}.Play(checker);
    checker.OnExit(end, 0);
    checker.Finish(end);
    ASSERT_TRUE(checker.Mismatch().has_value());
    EXPECT_EQ(host::DescribeMismatch(*checker.Mismatch()),
              "the run ends at 4200.007 ms (exit 0), the replay at 4200.007 ms (stopped)");
  }
  {
    // Ended before its replay, alike so far.
    MadeUpRun shorter;
    shorter.frames = 250;
    const auto mismatch = Check(replay, shorter, MadeUpRun::At(250) + 1);
    ASSERT_TRUE(mismatch.has_value());
    EXPECT_EQ(mismatch->what, ReplayMismatch::kEnd);
  }
  {
    // Ended before its replay after a frame that differs: that frame says more.
    MadeUpRun shorter;
    shorter.frames = 250;
    shorter.change = [](std::uint64_t n, Machine& m, platform::MachineListener&) {
      if (n == 245) m.DisplayWindow()[2] = 99;
    };
    const auto mismatch = Check(replay, shorter, MadeUpRun::At(250) + 1);
    ASSERT_TRUE(mismatch.has_value());
    EXPECT_EQ(mismatch->what, ReplayMismatch::kPicture);
    EXPECT_EQ(mismatch->frame, 245u);
  }
  {
    // --stop-at before the end compares nothing past it.
    MadeUpRun shorter;
    shorter.frames = 100;
    host::ReplayChecker checker(replay);
    shorter.Play(checker);
    checker.Finish(MadeUpRun::At(100) + 1, true);
    EXPECT_FALSE(checker.Mismatch().has_value());
    EXPECT_EQ(checker.Compared(), 1u);
  }
}

// After a seek the intervals the fast-forward passed are not compared; the first whole one after
// it is.
TEST(ReplayChecker, FromASeekComparesTheIntervalsAfterIt) {
  const Micros end = MadeUpRun::At(300) + 7;
  const host::Replay replay = Record(MadeUpRun{}, end);
  MadeUpRun early;
  early.change = [](std::uint64_t n, Machine& m, platform::MachineListener&) {
    // Put back by the next frame, which writes every byte it changed.
    if (n == 100) m.DisplayWindow()[0] = 1;
    if (n == 101) m.DisplayWindow()[0] = 0;
  };
  EXPECT_TRUE(Check(replay, early, end).has_value());
  EXPECT_FALSE(Check(replay, early, end, MadeUpRun::At(140)).has_value());
  MadeUpRun late = early;
  late.change = [](std::uint64_t n, Machine& m, platform::MachineListener&) {
    if (n == 215) m.DisplayWindow()[0] = 1;
  };
  // The seek lands inside 141..210: the interval 211..280 is the first compared.
  const auto mismatch = Check(replay, late, end, MadeUpRun::At(150));
  ASSERT_TRUE(mismatch.has_value());
  EXPECT_EQ(mismatch->frame, 215u);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The game itself: a run recorded with keys, then run again from its replay, is alike; the same
// keys a little later are found at the first frame where the paddle stands elsewhere.
TEST(ReplayRecorder, RecordsTheGameSoThatItsReplayChecks) {
  platform::MemoryFileSystem files;
  for (const char* name : host::kGamePictures) {
    std::vector<std::uint8_t> bytes = ReadFile(std::string(BOUNCE_DATA_DIR) + "/" + name);
    ASSERT_FALSE(bytes.empty()) << "the build's default pictures: " << name;
    files.Put(name, std::move(bytes));
  }
  auto run = [&](const std::vector<host::KeyEvent>& keys, Micros stop,
                 platform::MachineListener& listener) {
    Machine m({.files = &files});
    m.AddListener(&listener);
    for (const host::KeyEvent& k : keys) m.ScheduleKey(k.at, k.code);
    m.PowerOffAt(stop, 124);
    return host::RunProgram(m);
  };
  const std::vector<host::KeyEvent> keys = {{2200000, 0x36}, {2600000, 0xB6}};
  host::ReplayRecorder recorder(host::HashPictures(files), platform::DosHeap::kDefaultBytes);
  ASSERT_EQ(run(keys, 3000000, recorder), 124);
  const host::Replay replay = recorder.Upto(3000000, true);
  EXPECT_EQ(replay.end.how, host::ReplayEnd::How::kOff);
  ASSERT_EQ(replay.keys.size(), 2u);
  ASSERT_EQ(replay.pictures.size(), 2u);
  EXPECT_TRUE(host::PicturesDiffer(replay.pictures, host::HashPictures(files)).empty());

  host::ReplayChecker same(replay);
  run(replay.keys, 3000000, same);
  same.Finish(3000000);
  EXPECT_FALSE(same.Mismatch().has_value()) << host::DescribeMismatch(*same.Mismatch());
  EXPECT_EQ(same.Compared(), replay.checkpoints.size());

  host::ReplayChecker later(replay);
  run({{2300000, 0x36}, {2600000, 0xB6}}, 3000000, later);
  later.Finish(3000000);
  ASSERT_TRUE(later.Mismatch().has_value());
  EXPECT_EQ(later.Mismatch()->what, ReplayMismatch::kPicture);
  // The paddle is drawn on the second pass after the key was read, and shown at the next
  // retrace: well after 2200 ms and before 2300 ms.
  EXPECT_GT(later.Mismatch()->at, 2200000u);
  EXPECT_LT(later.Mismatch()->at, 2300000u);
}

// An endless run holds its memory: past the longest a replay holds, nothing more is kept.
TEST(ReplayRecorder, StopsAtTheLongestAReplayHolds) {
  platform::MemoryFileSystem files;
  Machine m({.files = &files});
  host::ReplayRecorder recorder({}, 0);
  recorder.OnKey(host::kMaxReplayLength, 0x2A);
  recorder.OnRetraceStart(host::kMaxReplayLength, m);
  EXPECT_FALSE(recorder.TooLong());
  for (std::uint64_t n = 1; n <= 3 * host::kCheckpointFrames; ++n) {
    recorder.OnRetraceStart(host::kMaxReplayLength + n, m);
    recorder.OnKey(host::kMaxReplayLength + n, 0xAA);
  }
  EXPECT_TRUE(recorder.TooLong());
  const host::Replay replay = recorder.Upto(host::kMaxReplayLength + 1000);
  EXPECT_EQ(replay.keys.size(), 1u);
  // The end's checkpoint alone: nothing of the frames after the limit.
  EXPECT_EQ(replay.checkpoints.size(), 1u);
  EXPECT_EQ(replay.checkpoints.back().frame, 1u);
}

TEST(ReplayPictures, NamesEachPictureThatDiffersWithBothHashes) {
  platform::MemoryFileSystem files;
  files.Put("6picts.pcx", {1, 2, 3});
  const std::vector<host::ReplayPicture> found = host::HashPictures(files);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(host::Sha256::Hex(*found[0].sha256),
            "039058c6f2c0cb492c533b0a4d14ef77cc0f78abccced5287d84a1a2011cfb81");
  EXPECT_FALSE(found[1].sha256.has_value());
  EXPECT_EQ(host::PicturesDiffer(found, found), "");
  files.Put("6picts.pcx", {1, 2});
  files.Put("6pozadie.pcx", {});
  EXPECT_EQ(host::PicturesDiffer(found, host::HashPictures(files)),
            "6picts.pcx is 039058c6f2c0cb492c533b0a4d14ef77cc0f78abccced5287d84a1a2011cfb81 in "
            "the replay and a12871fee210fb8619291eaea194581cbd2531e4b23759d225f6806923f63222 "
            "here; 6pozadie.pcx is missing in the replay and "
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 here");
}

}  // namespace
