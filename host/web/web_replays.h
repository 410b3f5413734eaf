#pragma once

// The page's replays inside WebAssembly: every run recorded for Share and Save, a replay file or
// a link played, seeks that run the machine again from power-on, and the player's take-over.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/replay.h"
#include "host/core/replay_link.h"
#include "host/core/replay_run.h"
#include "host/core/replay_watch.h"
#include "platform/dos/file_system.h"
#include "platform/machine.h"

namespace web {

// What bounce_run gives besides the program's own exit codes (0 to 255).
inline constexpr int kPowerOffStatus = -1;   // Restart switched the machine off
inline constexpr int kReplayEndStatus = -2;  // the replay watched has reached its end
// Inside bounce_run only: the run starts again from power-on (a seek, a link's run made).
inline constexpr int kAgainStatus = -3;

class PageReplays {
 public:
  // What the page's state line and bar show (bounce_replay_state).
  enum class Mode : int {
    kPlaying = 0,    // the player's own run, no replay
    kChecking = 1,   // a link's run made again at full speed before it is watched
    kWatching = 2,   // a replay played, or run at full speed to a seek's moment
    kTakenOver = 3,  // the player took over from a replay
    kVerifying = 4,  // a replay run at full speed to its end, every checkpoint compared
  };

  // A replay file or a link to watch from the next run on, from its start; false with one line
  // when it cannot be read, and nothing changes. The run in progress keeps its own.
  bool OpenFile(std::string_view text, std::string& error);
  bool OpenLink(std::string_view text, std::string& error);
  // The next run plays the replay to its end at full speed and says whether it is alike.
  void VerifyNext() { verify_ = true; }
  // No replay from the next run on: the runs are the player's own.
  void Close();
  // How the pictures of the replay the next run plays were made over differ from those in
  // `files`, or "".
  std::string PicturesDiffer(platform::FileSystem& files) const;
  // Where the next run of the replay starts (clamped to it), and whether the run in progress must
  // start again for that: a run at full speed towards a later moment goes on.
  bool SeekTo(platform::Micros t);

  // A new machine of a run, from power-on, with the pictures of `files`: its recorder or watch
  // listening. Gives the moment the run goes at full speed to (0: none).
  platform::Micros Attach(platform::Machine& m, platform::FileSystem& files);
  // Before the run and at each of the pacer's calls: see host::ReplayWatch.
  platform::Micros Start(platform::Machine& m, platform::Micros next);
  platform::Micros Pace(platform::Micros t, platform::Machine& m, platform::Micros next);
  // The player's keys reach the machine from t on: while a replay is watched, they take over.
  void PlayerKeys(platform::Micros t, platform::Machine& m);
  // The run has ended with `status` at `now`. Gives true when the page's run goes on with another
  // machine (a seek, or a link's run made and now to be watched).
  bool Ended(int status, platform::Micros now);

  // What the page says of the replay: a mismatch, once, as soon as it is found; how a link's run
  // compares with the run shared, once it is made again; how a replay played to its end compares.
  struct Note {
    bool differs = false;
    std::string text;
  };
  std::optional<Note> TakeNote();

  // Share: the link of the run so far (or of the replay watched); Save: its file. At a pace's
  // moment `now` while a run is going, else of the run that ended last.
  bool Share(platform::Micros now, std::string& link, std::string& error) const;
  bool Save(platform::Micros now, std::string& file, std::string& error) const;

  Mode CurrentMode() const { return mode_; }
  // The heap of the next run.
  std::uint32_t HeapBytes() const;
  // The replay's length, for the bar; 0 without one.
  platform::Micros Length() const;
  platform::Micros Target() const { return target_; }

 private:
  std::optional<host::Replay> ToShare(platform::Micros now) const;
  void Tell(bool differs, std::string text);

  std::uint32_t heapBytes_ = platform::DosHeap::kDefaultBytes;
  // A replay and the link of it, as watched: the link's until its run has been made again.
  struct Watched {
    std::unique_ptr<host::Replay> replay;
    std::optional<host::ReplayLink> link;
  };
  // What the runs watch, and what the next one will from its start (Open, Close).
  std::unique_ptr<host::Replay> watched_;
  std::optional<host::ReplayLink> link_;
  std::optional<Watched> next_;
  platform::Micros target_ = 0;
  bool verify_ = false;

  Mode mode_ = Mode::kPlaying;
  std::unique_ptr<host::ReplayRecorder> recorder_;
  std::unique_ptr<host::ReplayWatch> watch_;
  // What Share and Save give once the run has ended.
  std::optional<host::Replay> ended_;
  std::optional<Note> note_;
  bool toldMismatch_ = false;
};

}  // namespace web
