/*
 * Holds the page's replay state between runs and decides how each run of the machine uses it. A
 * file or link that parses waits in next_ until Attach, which makes it current, picks the mode and
 * puts either a recorder or a watch on the machine. Start, Pace and PlayerKeys then go through
 * that watch, if there is one. Ended settles the run by its mode, leaving a note for TakeNote and,
 * unless a link was being checked, a finished replay in ended_ for Share and Save.
 */
#include "host/web/web_replays.h"

#include <utility>

#include "host/core/replay_pictures.h"

namespace web {

bool PageReplays::OpenFile(std::string_view text, std::string& error) {
  auto replay = std::make_unique<host::Replay>();
  // Parsing goes into a fresh replay, so text that fails leaves next_ and the current run
  // untouched.
  if (!host::ParseReplay(text, *replay, error)) return false;
  next_ = Watched{std::move(replay), std::nullopt};
  verify_ = false;
  return true;
}

bool PageReplays::OpenLink(std::string_view text, std::string& error) {
  host::ReplayLink link;
  if (!host::ParseLink(text, link, error)) return false;
  // Its checkpoints come from its first run; its pictures are those found, once they match.
  auto replay = std::make_unique<host::Replay>();
  replay->heapBytes = link.heapBytes;
  // Copied, not moved: the link keeps its own keys for CheckLinkRun and FormatLink later.
  replay->keys = link.keys;
  replay->end = link.end;
  next_ = Watched{std::move(replay), std::move(link)};
  verify_ = false;
  return true;
}

void PageReplays::Close() {
  // An empty Watched is not the same as no next_: it makes the next Attach replace watched_ with
  // null and so return to plain play, where a cleared next_ would keep the old replay.
  next_ = Watched{};
  verify_ = false;
}

std::string PageReplays::PicturesDiffer(platform::FileSystem& files) const {
  // What waits in next_ goes before what is current. After Close both pointer and link are empty,
  // and the answer is the empty string.
  const host::Replay* replay = next_ ? next_->replay.get() : watched_.get();
  const std::optional<host::ReplayLink>& link = next_ ? next_->link : link_;
  if (link) return host::LinkPicturesDiffer(*link, host::HashPictures(files));
  if (replay != nullptr) return host::PicturesDiffer(replay->pictures, host::HashPictures(files));
  return "";
}

std::uint32_t PageReplays::HeapBytes() const {
  const host::Replay* replay = next_ ? next_->replay.get() : watched_.get();
  return replay != nullptr ? replay->heapBytes : heapBytes_;
}

platform::Micros PageReplays::Length() const { return watched_ ? watched_->end.at : 0; }

bool PageReplays::SeekTo(platform::Micros t) {
  if (!watched_) return false;
  // The target is kept even when the answer is false. Set during kChecking, it is where the Attach
  // after the check starts watching, unless something newly opened resets it to 0.
  target_ = host::ReplayWatch::SeekLimit(*watched_, t);
  return mode_ == Mode::kWatching || mode_ == Mode::kTakenOver || mode_ == Mode::kVerifying;
}

platform::Micros PageReplays::Attach(platform::Machine& m, platform::FileSystem& files) {
  recorder_.reset();
  watch_.reset();
  ended_.reset();
  toldMismatch_ = false;
  if (next_) {
    watched_ = std::move(next_->replay);
    link_ = std::move(next_->link);
    next_.reset();
    target_ = 0;
  }
  if (!watched_) {
    mode_ = Mode::kPlaying;
    recorder_ = std::make_unique<host::ReplayRecorder>(host::HashPictures(files), heapBytes_);
    // The machine gets a bare pointer; recorder_ stays the owner until the next Attach.
    m.AddListener(recorder_.get());
    return 0;
  }
  // A run that goes at full speed to its end never lands.
  const platform::Micros pastTheEnd = watched_->end.at + 1;
  // Tested before verify_, because a link has no checkpoints to verify until this run has made
  // them. verify_ stays set for the Attach that follows.
  if (link_) {
    mode_ = Mode::kChecking;
    watched_->pictures = host::HashPictures(files);
    watch_ = std::make_unique<host::ReplayWatch>(
        *watched_, watched_->end.at,
        host::ReplayWatchOptions{.check = false, .holdAtEnd = false, .pictures = {}});
    m.AddListener(watch_.get());
    return pastTheEnd;
  }
  if (verify_) {
    // Holds for one run only; the next Attach watches as usual.
    verify_ = false;
    mode_ = Mode::kVerifying;
    watch_ = std::make_unique<host::ReplayWatch>(*watched_, 0);
    m.AddListener(watch_.get());
    return pastTheEnd;
  }
  mode_ = Mode::kWatching;
  watch_ = std::make_unique<host::ReplayWatch>(*watched_, target_);
  m.AddListener(watch_.get());
  return target_;
}

platform::Micros PageReplays::Start(platform::Machine& m, platform::Micros next) {
  return watch_ ? watch_->Start(m, kReplayEndStatus, next) : next;
}

platform::Micros PageReplays::Pace(platform::Micros t, platform::Machine& m,
                                   platform::Micros next) {
  return watch_ ? watch_->Pace(t, m, next) : next;
}

void PageReplays::PlayerKeys(platform::Micros t, platform::Machine& m) {
  // Keys count only while watching, so a second press finds kTakenOver and does not take over
  // again.
  if (mode_ != Mode::kWatching || !watch_) return;
  watch_->TakeOver(t, m);
  mode_ = Mode::kTakenOver;
}

void PageReplays::Tell(bool differs, std::string text) { note_ = Note{differs, std::move(text)}; }

bool PageReplays::Ended(int status, platform::Micros now) {
  // These two statuses return before the switch, so they set neither ended_ nor a note.
  if (status == kAgainStatus) return true;
  if (status == kPowerOffStatus) return false;
  // The program's own end, or the replay's.
  switch (mode_) {
    case Mode::kPlaying:
      // Fixes the recording at this moment; ToShare prefers it to asking the recorder again with a
      // later time.
      ended_ = recorder_->Upto(now);
      return false;
    case Mode::kTakenOver:
      ended_ = watch_->Recorded(now);
      return false;
    case Mode::kChecking: {
      host::Replay made = watch_->Ended(now);
      const std::string differs = host::CheckLinkRun(*link_, made);
      if (differs.empty()) {
        Tell(false, "the link's run is the one shared (" + std::to_string(made.checkpoints.size()) +
                        " checkpoints made again)");
      } else {
        Tell(true, "the link's run is not the one shared: " + differs);
      }
      // The watch was built on *watched_, so it goes before that replay is overwritten. With link_
      // cleared too, the next Attach treats the run just made as an ordinary replay with
      // checkpoints.
      watch_.reset();
      *watched_ = std::move(made);
      link_.reset();
      return true;
    }
    case Mode::kWatching:
    case Mode::kVerifying:
      watch_->Finish(now);
      if (const auto& mismatch = watch_->Mismatch()) {
        // TakeNote may have told this mismatch during the run already, and it is told once per
        // Attach.
        if (!toldMismatch_) Tell(true, host::DescribeMismatch(*mismatch));
        toldMismatch_ = true;
      } else if (mode_ == Mode::kVerifying) {
        const host::ReplayChecker& checker = watch_->Checker();
        Tell(false, std::to_string(checker.Frames()) + " frames and " +
                        std::to_string(checker.Compared()) + " checkpoints alike");
      } else {
        Tell(false, "watched to its end, " + std::to_string(watch_->Checker().Compared()) +
                        " checkpoints compared and alike");
      }
      ended_ = *watched_;
      return false;
  }
  return false;
}

std::optional<PageReplays::Note> PageReplays::TakeNote() {
  // Finds a mismatch while the run is still going. A link's run is left out, as Ended judges it as
  // a whole.
  if (!toldMismatch_ && watch_ && mode_ != Mode::kChecking) {
    if (const auto& mismatch = watch_->Mismatch()) {
      toldMismatch_ = true;
      Tell(true, host::DescribeMismatch(*mismatch));
    }
  }
  return std::exchange(note_, std::nullopt);
}

std::optional<host::Replay> PageReplays::ToShare(platform::Micros now) const {
  if (ended_) return ended_;
  if (recorder_) return recorder_->Upto(now);
  // A link's run yields nothing here until Ended has checked it.
  if (watch_ && mode_ != Mode::kChecking) return watch_->ToShare(now);
  return std::nullopt;
}

bool PageReplays::Share(platform::Micros now, std::string& link, std::string& error) const {
  // A link still to be checked is shared as it came.
  if (link_) {
    link = host::FormatLink(*link_);
    return true;
  }
  const std::optional<host::Replay> replay = ToShare(now);
  if (!replay) {
    error = "there is no run to share yet";
    return false;
  }
  return host::MakeLink(*replay, link, error);
}

bool PageReplays::Save(platform::Micros now, std::string& file, std::string& error) const {
  const std::optional<host::Replay> replay = ToShare(now);
  if (!replay) {
    error = link_ ? "the link's run is still being made; Save gives it once it has been"
                  : "there is no run to save yet";
    return false;
  }
  file = host::FormatReplay(*replay);
  return true;
}

}  // namespace web
