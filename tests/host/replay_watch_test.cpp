#include "host/core/replay_watch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/core/replay.h"
#include "host/core/replay_pictures.h"
#include "host/core/replay_run.h"
#include "host/core/run_program.h"
#include "platform/dos/file_system.h"
#include "platform/machine.h"
#include "support/game_runs.h"

namespace {

using host::KeyEvent;
using host::Replay;
using host::ReplayEnd;
using platform::Micros;

constexpr Micros kInterval = 1000;
constexpr int kEnded = -7;
constexpr int kCut = -8;

// A run of the game with keys scheduled ahead, as headless runs have them, recorded to its end:
// the program's own, or stopped at `stop` (switched off there with `off`).
Replay Recorded(platform::MemoryFileSystem& files, const std::vector<KeyEvent>& keys, Micros stop,
                bool off = false) {
  platform::Machine m({.files = &files});
  host::ReplayRecorder recorder(host::HashPictures(files), platform::DosHeap::kDefaultBytes);
  m.AddListener(&recorder);
  for (const KeyEvent& k : keys) m.ScheduleKey(k.at, k.code);
  StopAt pacer(stop);
  if (off) {
    m.PowerOffAt(stop, 124);
  } else {
    m.SetPacer(&pacer, stop);
  }
  host::RunProgram(m);
  return recorder.Upto(m.Now(), off);
}

// The front end's part: a pacer that hands the watch its calls, takes over at `takeOverAt` with
// the player's keys, and cuts the run at `cutAt`.
class Front : public platform::Pacer {
 public:
  Front(host::ReplayWatch& watch, Micros takeOverAt, std::vector<KeyEvent> player, Micros cutAt)
      : watch_(watch), takeOverAt_(takeOverAt), player_(std::move(player)), cutAt_(cutAt) {}

  void Pace(Micros t, platform::Machine& m) override {
    if (t >= cutAt_) throw platform::PowerOff{kCut};
    if (t >= takeOverAt_ && !watch_.TakenOver()) {
      watch_.TakeOver(t, m);
      for (const KeyEvent& k : player_) m.ScheduleKey(k.at, k.code);
    }
    Next(m, t, watch_.Pace(t, m, t + kInterval));
    if (watch_.AtEnd() && !heldAt) heldAt = t;
  }
  // The machine's pacer calls at `next`, then every interval.
  void Next(platform::Machine& m, Micros t, Micros next) {
    if (next - t != interval_) m.SetPacer(this, next - t);
    interval_ = next - t;
  }
  Micros interval_ = kInterval;
  // Where the watch first held at the replay's end.
  std::optional<Micros> heldAt;

 private:
  host::ReplayWatch& watch_;
  Micros takeOverAt_;
  std::vector<KeyEvent> player_;
  Micros cutAt_;
};

struct Watched {
  int status = 0;
  Micros now = 0;
  std::optional<host::ReplayMismatch> mismatch;
  Replay shared;
  std::optional<Micros> heldAt;
};

Watched Watch(platform::MemoryFileSystem& files, const Replay& replay, Micros takeOverAt = ~0ull,
              std::vector<KeyEvent> player = {}, Micros cutAt = ~0ull, Micros from = 0,
              bool hold = false) {
  platform::Machine m({.heapBytes = replay.heapBytes, .files = &files});
  host::ReplayWatch watch(replay, from, {.check = true, .holdAtEnd = hold, .pictures = {}});
  Front front(watch, takeOverAt, std::move(player), cutAt);
  m.AddListener(&watch);
  m.SetPacer(&front, kInterval);
  front.Next(m, 0, watch.Start(m, kEnded, kInterval));
  Watched w;
  w.status = host::RunProgram(m);
  w.now = m.Now();
  if (w.status != kCut) watch.Finish(w.now);
  w.mismatch = watch.Mismatch();
  w.shared = watch.ToShare(w.now);
  w.heldAt = front.heldAt;
  return w;
}

// Each way a replay ends is watched to that end, and found alike: an exit, a switch-off, and a
// stop at a moment between two of the front end's paces.
TEST(ReplayWatch, PlaysAReplayToItsEndAndFindsItAlike) {
  platform::MemoryFileSystem files = DefaultPictures();
  const std::vector<KeyEvent> keys = {{1500000, 0x36}, {1900000, 0xB6}, {2100000, 0x2A},
                                      {2100040, 0xAA}, {3000000, 0x01}, {3100000, 0x81}};
  Replay exited = Recorded(files, keys, 8000000);
  ASSERT_EQ(exited.end.how, ReplayEnd::How::kExit)
      << "Esc ends the game within the fade " << exited.end.at << " " << exited.keys.size() << " "
      << exited.checkpoints.size();
  Replay stopped = Recorded(files, {keys.begin(), keys.begin() + 4}, 2345678);
  ASSERT_EQ(stopped.end, (ReplayEnd{2345678, ReplayEnd::How::kStop, 0}));
  const Replay off = Recorded(files, {keys.begin(), keys.begin() + 4}, 2345678, true);
  ASSERT_EQ(off.end, (ReplayEnd{2345678, ReplayEnd::How::kOff, 0}));
  const struct {
    const char* name;
    const Replay& replay;
    Micros ends;
  } cases[] = {
      {"exit", exited, exited.end.at},
      {"stop", stopped, 2345678},
      {"off", off, 2345678},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Watched w = Watch(files, c.replay);
    EXPECT_EQ(w.status, c.replay.end.how == ReplayEnd::How::kExit ? 0 : kEnded);
    EXPECT_EQ(w.now, c.ends);
    EXPECT_FALSE(w.mismatch.has_value()) << host::DescribeMismatch(*w.mismatch);
    EXPECT_EQ(w.shared.keys.size(), c.replay.keys.size()) << "before a take-over: the replay";
  }
}

// The player takes over at a pace: no key of the replay after it reaches the game, not even one
// due before the next pace, nor its end; the run so far is a replay of its own that checks.
TEST(ReplayWatch, ATakeOverGoesOnWithThePlayersKeysAndGivesTheBranch) {
  platform::MemoryFileSystem files = DefaultPictures();
  // Esc 0.4 ms after the take-over's pace would end the game.
  const Replay replay = Recorded(
      files, {{1500000, 0x36}, {1900000, 0xB6}, {3000400, 0x01}, {3100400, 0x81}}, 8000000);
  ASSERT_EQ(replay.end.how, ReplayEnd::How::kExit);
  const std::vector<KeyEvent> player = {{3100000, 0x2A}, {3700000, 0xAA}};
  const Watched w = Watch(files, replay, 3000000, player, 6000000);
  EXPECT_EQ(w.status, kCut) << "the replay's Esc and end are gone";
  EXPECT_FALSE(w.mismatch.has_value()) << "a branch is not compared with the replay";

  const Replay& branch = w.shared;
  EXPECT_EQ(branch.end, (ReplayEnd{6000000, ReplayEnd::How::kStop, 0}));
  ASSERT_EQ(branch.keys.size(), 4u);
  EXPECT_EQ(branch.keys[0].at, 1500000u);
  EXPECT_EQ(branch.keys[1].at, 1900000u);
  EXPECT_EQ(branch.keys[2].at, player[0].at);
  EXPECT_EQ(branch.keys[3].at, player[1].at);
  EXPECT_EQ(host::PicturesDiffer(branch.pictures, host::HashPictures(files)), "");

  // A seek first, past two of the replay's checkpoints: the same branch, to the byte.
  const Watched sought = Watch(files, replay, 3000000, player, 6000000, 2500000);
  EXPECT_EQ(host::FormatReplay(sought.shared), host::FormatReplay(branch));

  // The branch, saved and read back, is what the game does with its keys.
  Replay read;
  std::string error;
  ASSERT_TRUE(host::ParseReplay(host::FormatReplay(branch), read, error)) << error;
  const Watched again = Watch(files, read);
  EXPECT_EQ(again.now, branch.end.at);
  EXPECT_FALSE(again.mismatch.has_value()) << host::DescribeMismatch(*again.mismatch);
  // And it is not the replay watched: the paddle went elsewhere.
  Replay original = replay;
  original.end = branch.end;
  original.checkpoints = branch.checkpoints;
  original.keys.resize(2);
  original.keys.push_back({3100000, 0x36});
  original.keys.push_back({3700000, 0xB6});
  const Watched other = Watch(files, original);
  ASSERT_TRUE(other.mismatch.has_value());
  EXPECT_GT(other.mismatch->at, 3100000u);
  EXPECT_LT(other.mismatch->at, 3200000u);
}

// Holding at the end, as the window does: the run is never switched off by the watch; it stands
// at a stop's or a switch-off's very moment, the end compared there, and the player may play on
// from it. A program that runs past its replay's exit is not switched off either.
TEST(ReplayWatch, HoldingAtTheEndStandsAtItsMomentAndPlaysOn) {
  platform::MemoryFileSystem files = DefaultPictures();
  const std::vector<KeyEvent> keys = {
      {1500000, 0x36}, {1900000, 0xB6}, {2100000, 0x2A}, {2100040, 0xAA}};
  const Replay stopped = Recorded(files, keys, 2345678);
  const Replay off = Recorded(files, keys, 2345678, true);
  Replay noEsc = Recorded(files, {{3000000, 0x01}, {3100000, 0x81}}, 8000000);
  ASSERT_EQ(noEsc.end.how, ReplayEnd::How::kExit);
  noEsc.keys.clear();
  const struct {
    const char* name;
    const Replay& replay;
    std::optional<Micros> heldAt;
  } cases[] = {
      {"stop", stopped, 2345678},
      {"off", off, 2345678},
      {"a program that does not exit", noEsc, std::nullopt},
  };
  const std::vector<KeyEvent> player = {{3100000, 0x2A}, {3700000, 0xAA}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Watched w = Watch(files, c.replay, 3000000, player, 6000000, 0, true);
    EXPECT_EQ(w.status, kCut) << "on past the end until the front end cuts the run";
    EXPECT_EQ(w.heldAt, c.heldAt);
    if (c.heldAt) {
      EXPECT_FALSE(w.mismatch.has_value()) << host::DescribeMismatch(*w.mismatch);
      ASSERT_EQ(w.shared.keys.size(), c.replay.keys.size() + player.size());
      EXPECT_EQ(w.shared.keys.back().at, player.back().at);
    }
  }
  // A seek to the end of one that stops lands there, held at once.
  const Watched sought = Watch(files, stopped, ~0ull, {}, 6000000,
                               host::ReplayWatch::SeekLimit(stopped, 9000000), true);
  EXPECT_EQ(sought.heldAt, std::optional<Micros>(2345678));
}

// Where a seek may go: no later than a stop or a switch-off, and just before an exit, where the
// game is still there to see.
TEST(ReplayWatch, ASeekGoesNoFurtherThanTheEnd) {
  const struct {
    ReplayEnd end;
    Micros to;
    Micros lands;
  } cases[] = {
      {{5000000, ReplayEnd::How::kStop, 0}, 9000000, 5000000},
      {{5000000, ReplayEnd::How::kOff, 0}, 5000000, 5000000},
      {{5000000, ReplayEnd::How::kExit, 0}, 9000000, 4999999},
      {{5000000, ReplayEnd::How::kExit, 0}, 1000000, 1000000},
      {{0, ReplayEnd::How::kExit, 1}, 1000, 0},
  };
  for (const auto& c : cases) {
    Replay replay;
    replay.end = c.end;
    EXPECT_EQ(host::ReplayWatch::SeekLimit(replay, c.to), c.lands) << c.end.at << " " << c.to;
  }
}

// A watch that makes no check (a link's run, whose checkpoints are still to come) plays to its
// end all the same and records the run.
TEST(ReplayWatch, WithoutACheckRecordsTheRunToItsEnd) {
  platform::MemoryFileSystem files = DefaultPictures();
  const Replay recorded = Recorded(files, {{1500000, 0x36}, {1900000, 0xB6}}, 3210987);
  Replay bare = recorded;
  bare.checkpoints.clear();
  platform::Machine m({.files = &files});
  host::ReplayWatch watch(bare, bare.end.at, {.check = false, .holdAtEnd = false, .pictures = {}});
  Front front(watch, ~0ull, {}, ~0ull);
  m.AddListener(&watch);
  m.SetPacer(&front, kInterval);
  front.Next(m, 0, watch.Start(m, kEnded, kInterval));
  EXPECT_EQ(host::RunProgram(m), kEnded);
  watch.Finish(m.Now());
  EXPECT_FALSE(watch.Mismatch().has_value());
  const Replay made = watch.Recorded(m.Now());
  EXPECT_EQ(made.end, recorded.end);
  ASSERT_EQ(made.checkpoints.size(), recorded.checkpoints.size());
  EXPECT_EQ(made.checkpoints.back().state, recorded.checkpoints.back().state);
}

}  // namespace
