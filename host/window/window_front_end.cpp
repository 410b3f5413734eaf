#include "host/window/window_front_end.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "host/core/frame.h"
#include "host/core/key_spacing.h"
#include "host/core/player_input.h"
#include "host/core/replay_pictures.h"
#include "host/core/replay_run.h"
#include "host/core/replay_watch.h"
#include "host/core/wall_pacing.h"
#include "host/session/disk_file_system.h"
#include "host/session/image_files.h"
#include "host/session/picture_dir.h"
#include "host/session/report.h"
#include "host/session/stop_signals.h"
#include "host/session/user_dirs.h"
#include "host/window/display_watch.h"
#include "host/window/game_pads.h"
#include "host/window/keyboard.h"
#include "host/window/message_screen.h"
#include "host/window/pacing.h"
#include "host/window/picture_window.h"
#include "host/window/play_controls.h"
#include "host/window/recordings.h"
#include "host/window/screenshot_name.h"
#include "host/window/speaker_output.h"
#include "host/window/video_driver.h"
#include "host/window/window_stats.h"
#include "platform/machine.h"

namespace host::window {

namespace {

// Virtual time between pacer calls: the most the virtual clock runs ahead of the wall.
constexpr platform::Micros kPaceInterval = 2000;
// Behind the wall by more than this, the machine gives the time up instead of racing.
constexpr platform::Micros kMaxLag = 50000;
// Enough console text for a screenful; older text would scroll off anyway.
constexpr std::size_t kConsoleKept = 8192;
// How long a message over the picture stays.
constexpr std::uint64_t kMessageMicros = 4000000;
// A seek by Page Up and Page Down.
constexpr platform::Micros kSeekStep = 10000000;
// A seek fast-forwards without latching frames until this close to its moment.
constexpr platform::Micros kLatchBefore = 20000;
// While paused the window wakes this often at the least, to see a stop signal.
constexpr int kPausedLookMillis = 100;

// All on the game's own thread: the machine calls the pacer, which takes the window's events,
// feeds the sound device, presents the newest frame and sleeps until the wall clock catches up.
class WindowFrontEnd : public FrontEnd, public platform::MachineListener, public platform::Pacer {
 public:
  WindowFrontEnd(const Options& options, DisplayPath path, SettingsFile* settings)
      : options_(options),
        path_(path),
        settings_(settings),
        env_(ProcessEnvironment()),
        folders_(SaveFoldersFor(env_, options.shotsDir)),
        controls_(options, settings, env_["HOME"],
                  [this](const std::string& text, std::uint64_t until) {
                    if (window_) window_->GetOverlay().Say(text, until);
                  }),
        recordings_(folders_.videos, options.videoSize) {}
  ~WindowFrontEnd() override;

  void Watch(const Replay& replay) override { watched_.emplace(replay); }
  void Attach(platform::Machine& machine) override;
  int Finish(platform::Machine& machine, int status) override;
  void Notice(const std::string& notice) override;

  void OnRetraceStart(platform::Micros t, const platform::Machine& m) override;
  void OnSpeaker(platform::Micros t, double hz) override;
  void OnConsole(platform::Micros t, std::string_view text) override;
  void OnExit(platform::Micros t, std::uint8_t code) override;

  void Pace(platform::Micros t, platform::Machine& m) override;

 private:
  void OpenWindow();
  // The sound device for the speaker from virtual time `from` on, unless muted.
  void OpenSound(platform::Micros from);
  void HandleEvents(platform::Machine& m);
  void HandleEvent(const SDL_Event& e, platform::Machine& m);
  // Whether a key event is Esc closing the help, or its release: the game hears neither.
  bool ClosesHelp(const SDL_KeyboardEvent& key);
  // The window's own keys, from the keyboard or a pad.
  void Act(WindowKey key, platform::Machine& m);
  // Virtual time stands still, and the window answers the player, until the pause ends.
  void HoldWhilePaused(platform::Micros t, platform::Machine& m);
  void ApplySound(const platform::Machine& m);
  void ApplySpeed(platform::Micros t);
  void SaveScreenshot();
  void PollRecordings();
  // The pause's or the help's panel, and the messages whose time is up taken back.
  void ShowControls();
  // A key, button or touch's bytes: while a replay is watched, a press takes over and anything
  // else is not the game's.
  void Play(platform::Machine& m, const std::vector<std::uint8_t>& bytes, bool press);
  void Send(platform::Machine& m, const std::uint8_t* bytes, std::size_t count);
  void Present(const Frame& frame);
  // Watching: a seek starts the run again, to that moment.
  bool SeekKey(SDL_Scancode key, platform::Micros now);
  [[noreturn]] void Seek(platform::Machine& m, platform::Micros to);
  void HoldAtEnd(platform::Micros t, platform::Machine& m);
  // While a replay is watched and not taken over.
  bool Watching() const { return watch_ && !watch_->TakenOver(); }
  platform::Micros Length() const { return watched_->end.at; }
  // The replay's keys up to the next pace, and that pace's moment (the replay's end may bring it
  // forward).
  void PaceReplay(platform::Micros t, platform::Machine& m);
  void PaceEvery(platform::Machine& m, platform::Micros interval);
  // The first mismatch of the watched run, said once.
  void TellMismatch();
  void ShowPlace(platform::Micros t);
  void Say(const std::string& text) {
    window_->GetOverlay().Say(text, WallMicros() + kMessageMicros);
  }
  // F9: the replay of the run so far, as the next bounce-NNNN.replay.
  void SaveReplay(platform::Micros now);

  Options options_;
  DisplayPath path_;
  SettingsFile* settings_;
  Environment env_;
  SaveFolders folders_;
  PlayControls controls_;
  // Keys whose press closed the help: their release is no one's either.
  std::set<SDL_Scancode> swallowed_;
  std::unique_ptr<PictureWindow> window_;
  std::unique_ptr<SpeakerOutput> speaker_;
  WallPacing pacing_{WallMicros, kMaxLag};
  Frame latched_;
  PlayerInput input_{options_.bindings};
  Keyboard keyboard_{input_};
  GamePads pads_{input_};
  KeySpacing keys_;
  std::string console_;
  bool programEnded_ = false;
  // F10's, in the Videos folder.
  Recordings recordings_;
  // What --video said of its pace, which the title keeps while F10 starts and stops.
  std::string videoNotice_;
  WindowStats stats_;
  // F9's: the run of this machine as a replay, from power-on (the watch's, with --replay).
  std::vector<ReplayPicture> pictures_;
  std::unique_ptr<ReplayRecorder> recorder_;
  // With --replay: the replay, and its watch on this machine, which a seek makes anew.
  std::optional<Replay> watched_;
  std::unique_ptr<ReplayWatch> watch_;
  // Where the next machine's run goes at full speed to.
  platform::Micros target_ = 0;
  // A mismatch said is not looked for again after a seek.
  bool toldMismatch_ = false;
  platform::Micros paceInterval_ = kPaceInterval;
  // A seek's fast-forward to its moment: no pacing, sound or pictures before it.
  bool seeking_ = false;
  platform::Micros seekTo_ = 0;
  double hz_ = 0;
  // A drag on the bar, and where it stands.
  std::optional<double> dragging_;
};

WindowFrontEnd::~WindowFrontEnd() {
  pads_.CloseAll();
  speaker_.reset();
  if (DisplayLost()) {
    // Closing the window would wait for a server that is gone (SDL waits to see it unmapped).
    // It stays, reachable, until the process ends, which closes everything.
    [[maybe_unused]] static PictureWindow* const abandoned = window_.release();
    return;
  }
  window_.reset();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

void WindowFrontEnd::OpenWindow() {
  window_ = std::make_unique<PictureWindow>(path_, options_.scale, options_.fullscreen);
  // Keys only; no text input or input method in the way.
  SDL_StopTextInput();
  OpenSound(0);
  stats_.Start(window_->DisplayName(), WallMicros(), speaker_);
  if (settings_ != nullptr && settings_->FirstStart()) controls_.ShowHint(WallMicros());
  DiskFileSystem files(options_.dir);
  pictures_ = HashPictures(files);
}

void WindowFrontEnd::OpenSound(platform::Micros from) {
  speaker_.reset();
  if (controls_.Muted()) return;
  std::string error;
  speaker_ = SpeakerOutput::Open(controls_.Volume(), from, error);
  if (!speaker_) {
    std::fprintf(stderr, "bounce: no sound device (%s); playing silently\n", error.c_str());
    return;
  }
  speaker_->SetSpeed(from, controls_.Speed());
}

void WindowFrontEnd::ApplySound(const platform::Machine& m) {
  if (!controls_.Muted() && !speaker_) {
    OpenSound(m.Now());
    if (!speaker_) controls_.Failed("No sound device", WallMicros());
    // Unmuted in a tone: it goes on from here.
    if (speaker_ && m.Now() > 0 && hz_ != 0) speaker_->Change(m.Now(), hz_);
  }
  if (speaker_) speaker_->SetVolume(controls_.Muted() ? 0 : controls_.Volume());
}

void WindowFrontEnd::ApplySpeed(platform::Micros t) {
  // From the present moment on: what the machine has done stays where it was.
  pacing_.SetSpeed(t, controls_.Speed());
  if (speaker_) speaker_->SetSpeed(t, controls_.Speed());
}

void WindowFrontEnd::Attach(platform::Machine& machine) {
  const bool first = window_ == nullptr;
  if (first) {
    OpenWindow();
  } else {
    // A seek: the sound of the run before it goes, and its clock on the device with it.
    OpenSound(machine.Now());
    console_.clear();
    programEnded_ = false;
  }
  seekTo_ = watched_ ? target_ : 0;
  recorder_.reset();
  watch_.reset();
  // The front end first: the statistics read the sound device's queue after it took a tone.
  machine.AddListener(this);
  machine.AddListener(&recordings_);
  machine.AddListener(&stats_);
  if (watched_) {
    watch_ = std::make_unique<ReplayWatch>(
        *watched_, seekTo_,
        ReplayWatchOptions{.check = !toldMismatch_, .holdAtEnd = true, .pictures = pictures_});
    machine.AddListener(watch_.get());
  } else {
    recorder_ = std::make_unique<ReplayRecorder>(pictures_, options_.heapBytes);
    machine.AddListener(recorder_.get());
  }
  hz_ = 0;
  if (first) {
    // What the monitor shows before the program's first mode set: black.
    OnRetraceStart(machine.Now(), machine);
    Present(latched_);
  }
  seeking_ = seekTo_ > machine.Now();
  // At full speed to a seek's moment: the pacer's first call is there.
  const platform::Micros call = seeking_ ? seekTo_ : machine.Now() + kPaceInterval;
  paceInterval_ = 0;
  PaceEvery(machine, (watch_ ? watch_->Start(machine, 0, call) : call) - machine.Now());
  if (seeking_) return;
  pacing_.Start(machine.Now());
  pacing_.SetSpeed(machine.Now(), controls_.Speed());
}

void WindowFrontEnd::PaceEvery(platform::Machine& m, platform::Micros interval) {
  if (interval == paceInterval_) return;
  paceInterval_ = interval;
  m.SetPacer(this, interval);
}

void WindowFrontEnd::PaceReplay(platform::Micros t, platform::Machine& m) {
  PaceEvery(m, watch_->Pace(t, m, t + kPaceInterval) - t);
}

void WindowFrontEnd::TellMismatch() {
  if (toldMismatch_ || !Watching() || !watch_->Mismatch()) return;
  toldMismatch_ = true;
  const std::string line =
      "the run differs from its replay: " + DescribeMismatch(*watch_->Mismatch());
  Complain(Printable(options_.replayFile) + ": " + line);
  if (window_) window_->GetOverlay().Say(line, WallMicros() + 3 * kMessageMicros);
}

void WindowFrontEnd::OnRetraceStart(platform::Micros t, const platform::Machine& m) {
  if (seeking_ && t + kLatchBefore < seekTo_) return;
  latched_.Latch(t, m);
}

void WindowFrontEnd::OnSpeaker(platform::Micros t, double hz) {
  hz_ = hz;
  if (!speaker_ || seeking_) return;
  if (const std::int64_t moved = speaker_->Change(t, hz)) stats_.SoundMoved(t, moved);
}

void WindowFrontEnd::OnConsole(platform::Micros, std::string_view text) {
  console_.append(text);
  if (console_.size() > kConsoleKept) console_.erase(0, console_.size() - kConsoleKept);
}

void WindowFrontEnd::OnExit(platform::Micros, std::uint8_t) { programEnded_ = true; }

// Whether a key going down takes over a replay that is watched, when it reaches the game: any but
// Alt, Ctrl and the logo keys, which come with the host's own keys (Alt+Enter).
bool TakesOver(SDL_Scancode key) {
  switch (key) {
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
      return false;
    default:
      return true;
  }
}

// A stop signal or a display that went away ends the run where it is, as --stop-at would.
void StopIfAsked() {
  if (DisplayLost()) throw platform::PowerOff{kStatusDisplayGone};
  if (const int signal = StopSignal()) throw platform::PowerOff{kStatusSignalBase + signal};
}

void WindowFrontEnd::Pace(platform::Micros t, platform::Machine& m) {
  if (seeking_) {
    // The seek's moment: from here on in real time, with the tone that sounds now.
    seeking_ = false;
    PaceEvery(m, kPaceInterval);
    pacing_.Start(t);
    if (speaker_ && hz_ != 0) speaker_->Change(t, hz_);
    window_->Invalidate();
  }
  StopIfAsked();
  const std::uint64_t wall = WallMicros();
  const std::uint64_t due = pacing_.WallOf(t);
  if (due > wall) stats_.Ahead(due - wall);
  HandleEvents(m);
  if (controls_.Paused()) HoldWhilePaused(t, m);
  if (Watching()) {
    PaceReplay(t, m);
    TellMismatch();
    if (watch_->AtEnd()) HoldAtEnd(t, m);
  }
  ShowPlace(t);
  ShowControls();
  if (speaker_) {
    if (const std::int64_t moved = speaker_->Feed(t)) stats_.SoundMoved(t, moved);
  }
  if (window_->Due(latched_)) Present(latched_);
  PollRecordings();
  StopIfAsked();
  const std::uint64_t sleep = pacing_.SleepFor(t);
  if (sleep > 0) std::this_thread::sleep_for(std::chrono::microseconds(sleep));
}

void WindowFrontEnd::ShowPlace(platform::Micros t) {
  Overlay& overlay = window_->GetOverlay();
  overlay.Tick(WallMicros());
  if (!Watching()) {
    overlay.SetBar(std::nullopt);
    return;
  }
  const platform::Micros length = std::max<platform::Micros>(1, Length());
  // A drag shows where it would go; the bar moves in steps it can show.
  const double whole = static_cast<double>(length);
  const double at = dragging_ ? *dragging_ : static_cast<double>(std::min(t, length)) / whole;
  const platform::Micros shown = dragging_ ? static_cast<platform::Micros>(at * whole) : t;
  overlay.SetBar(Overlay::Bar{std::floor(at * 1000) / 1000, ClockText(shown), ClockText(length)});
}

bool WindowFrontEnd::SeekKey(SDL_Scancode key, platform::Micros now) {
  switch (key) {
    case SDL_SCANCODE_PAGEUP:
      seekTo_ = now > kSeekStep ? now - kSeekStep : 0;
      return true;
    case SDL_SCANCODE_PAGEDOWN:
      seekTo_ = now + kSeekStep;
      return true;
    case SDL_SCANCODE_HOME:
      seekTo_ = 0;
      return true;
    case SDL_SCANCODE_END:
      // A program that ends by itself is seen ending: two seconds before.
      seekTo_ = watched_->end.how == ReplayEnd::How::kExit && Length() > 2000000
                    ? Length() - 2000000
                    : Length();
      return true;
    default:
      return false;
  }
}

void WindowFrontEnd::Seek(platform::Machine& m, platform::Micros to) {
  // A recording follows one run; it is finished where the seek leaves it.
  if (recordings_.Recording()) {
    recordings_.Toggle(m);
    window_->ShowRecording(false);
  }
  target_ = ReplayWatch::SeekLimit(*watched_, to);
  throw RunAgain{};
}

void WindowFrontEnd::HoldAtEnd(platform::Micros t, platform::Machine& m) {
  // The replay's end: the run stands there until the player seeks, plays on or closes.
  window_->GetOverlay().Say(
      "End of the replay: a game key plays on from here; Page Up, Home or the bar seeks.");
  speaker_.reset();
  while (Watching()) {
    StopIfAsked();
    HandleEvents(m);
    ShowPlace(t);
    if (window_->Due(latched_)) Present(latched_);
    PollRecordings();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  window_->GetOverlay().ClearMessage();
  OpenSound(t);
  if (speaker_ && hz_ != 0) speaker_->Change(t, hz_);
  PaceEvery(m, kPaceInterval);
  pacing_.Start(t);
}

void WindowFrontEnd::Play(platform::Machine& m, const std::vector<std::uint8_t>& bytes,
                          bool press) {
  if (Watching()) {
    if (!press || bytes.empty()) return;
    watch_->TakeOver(m.Now(), m);
    // The replay's end may have brought the next call forward: the player's run is paced as any.
    PaceEvery(m, kPaceInterval);
    dragging_.reset();
    window_->GetOverlay().SetBar(std::nullopt);
    Say("You play on from " + ClockText(m.Now()) + ".");
  }
  Send(m, bytes.data(), bytes.size());
}

// A whole file written at `path`, or why not.
bool WriteText(const std::string& path, const std::string& text, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < text.size() && error.empty()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = path + ": " + std::strerror(n < 0 ? errno : EIO);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && error.empty()) error = path + ": " + std::strerror(errno);
  return error.empty();
}

void WindowFrontEnd::SaveReplay(platform::Micros now) {
  const ReplayRecorder& recorder = watch_ ? watch_->Recording() : *recorder_;
  if (recorder.TooLong() || now > kMaxReplayLength) {
    Say("This run is longer than a replay holds: it cannot be saved.");
    return;
  }
  const std::string text = FormatReplay(recorder.Upto(now));
  std::string error;
  // Into the Videos folder beside the recordings; a name is taken only by a whole file.
  const std::string name = SaveNumbered(
      folders_.videos, ".replay",
      [&](const std::string& part, std::string& why) { return WriteText(part, text, why); }, error);
  if (name.empty()) {
    Complain("cannot save the replay: " + error);
    Say("The replay could not be saved: " + error);
    return;
  }
  std::error_code ec;
  const auto where = std::filesystem::absolute(name, ec).lexically_normal();
  const std::string path = ec ? name : where.string();
  std::printf("bounce: replay saved as %s\n", path.c_str());
  std::fflush(stdout);
  controls_.Saved("Replay saved as", path, WallMicros());
}

void WindowFrontEnd::HandleEvents(platform::Machine& m) {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) HandleEvent(e, m);
}

void WindowFrontEnd::HandleEvent(const SDL_Event& e, platform::Machine& m) {
  switch (e.type) {
    case SDL_QUIT:
      // SDL also says so when the display went away or a signal came.
      StopIfAsked();
      // The power switch: the program stops where it is.
      throw platform::PowerOff{0};
    case SDL_WINDOWEVENT:
      window_->HandleWindowEvent(e.window);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        Play(m, keyboard_.ReleaseAll(), false);
        dragging_.reset();
        controls_.FocusLost(WallMicros());
      }
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION: {
      // A button or a stick pushed takes over a replay; what a pad let go of does not.
      const bool press = e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERAXISMOTION;
      Play(m, pads_.Handle(e), press);
      for (const HostKey key : pads_.TakeHostKeys()) Act(WindowKeyOf(key), m);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (Watching() && e.key.repeat == 0 && SeekKey(e.key.keysym.scancode, m.Now())) {
        if (e.type == SDL_KEYDOWN) Seek(m, seekTo_);
        break;
      }
      if (ClosesHelp(e.key)) break;
      const KeyAction action = keyboard_.Handle(e.key);
      Act(action.window, m);
      Play(m, action.bytes, e.type == SDL_KEYDOWN && TakesOver(e.key.keysym.scancode));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONUP: {
      if (!Watching()) break;
      const bool down = e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT;
      if (!down && !dragging_) break;
      const int x = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
      const int y = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
      const auto point = window_->PointInPicture(x, y);
      std::optional<double> at;
      if (point) {
        // Once begun, a drag follows the pointer's x wherever its y goes.
        at = window_->GetOverlay().BarFractionAt(point->x, down ? point->y : 0, point->width,
                                                 point->height);
      }
      if (down) {
        // A press on the bar begins a drag; the seek is where it is let go.
        dragging_ = at;
      } else if (at) {
        dragging_ = at;
      }
      if (e.type == SDL_MOUSEBUTTONUP && dragging_) {
        const double to = *dragging_;
        dragging_.reset();
        Seek(m, static_cast<platform::Micros>(to * static_cast<double>(Length())));
      }
      break;
    }
    default:
      break;
  }
}

bool WindowFrontEnd::ClosesHelp(const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  if (key.type == SDL_KEYUP) return swallowed_.erase(code) != 0;
  if (!controls_.HelpShown() || key.repeat != 0) return false;
  const Input input = Input::Of(KeyOf(code));
  const bool esc = options_.bindings.exact ? KeyOf(code) == Key::kEscape
                                           : options_.bindings.ActionOf(input) == Action::kEsc;
  if (!esc) return false;
  swallowed_.insert(code);
  controls_.CloseHelp(WallMicros());
  return true;
}

void WindowFrontEnd::Act(WindowKey key, platform::Machine& m) {
  switch (key) {
    case WindowKey::kNone:
      return;
    case WindowKey::kRecord:
      recordings_.Toggle(m);
      // --video records on, and its encoders may still slow the play.
      window_->ShowRecording(recordings_.Recording() || !videoNotice_.empty(), videoNotice_);
      if (recordings_.Recording()) {
        controls_.Saved("Recording into", recordings_.CurrentPath(), WallMicros());
      }
      return;
    case WindowKey::kSaveReplay:
      SaveReplay(m.Now());
      return;
    case WindowKey::kScreenshot:
      SaveScreenshot();
      return;
    case WindowKey::kFullscreen:
      window_->Act(key);
      controls_.FullscreenChanged(window_->Fullscreen());
      return;
    default: {
      const PlayControls::Changed changed = controls_.OnKey(key, WallMicros());
      if (changed.sound) ApplySound(m);
      if (changed.speed) ApplySpeed(m.Now());
      return;
    }
  }
}

void WindowFrontEnd::HoldWhilePaused(platform::Micros t, platform::Machine& m) {
  while (controls_.Paused()) {
    StopIfAsked();
    ShowControls();
    if (window_->Due(latched_)) Present(latched_);
    PollRecordings();
    // Asleep until an event, the next message's end, or a picture that waits for the display.
    const int wait = window_->Showing(latched_) ? kPausedLookMillis : 2;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, wait) == 0) continue;
    do {
      HandleEvent(e, m);
    } while (controls_.Paused() && SDL_PollEvent(&e) != 0);
  }
  // The wall went on while virtual time stood still: the pacing starts again from here.
  pacing_.Start(t);
}

void WindowFrontEnd::ShowControls() {
  Overlay& overlay = window_->GetOverlay();
  overlay.Tick(WallMicros());
  overlay.SetPanel(controls_.Panel(), controls_.PanelCentred());
}

void WindowFrontEnd::SaveScreenshot() {
  const PictureWindow::SeenPicture seen = window_->Seen();
  std::string error;
  const std::string path = SaveNumbered(
      folders_.pictures, ".png",
      [&](const std::string& part, std::string& why) {
        return WritePng(part, seen.width, seen.height, seen.rgb.data(), why);
      },
      error);
  if (path.empty()) {
    Complain("screenshot: " + error);
    controls_.Failed("No screenshot: " + error, WallMicros());
    return;
  }
  std::error_code ec;
  const auto where = std::filesystem::absolute(path, ec).lexically_normal();
  const std::string shown = ec ? path : where.string();
  std::printf("bounce: screenshot saved as %s\n", shown.c_str());
  std::fflush(stdout);
  controls_.Saved("Saved", shown, WallMicros());
}

void WindowFrontEnd::PollRecordings() {
  recordings_.Poll();
  for (const std::string& path : recordings_.TakeSaved()) {
    controls_.Saved("Saved", path, WallMicros());
  }
  // Encoders that cannot keep pace have just made the game wait: the title says so at once.
  if (const auto notice = recordings_.TakeNotice()) window_->ShowRecording(true, *notice);
}

void WindowFrontEnd::Notice(const std::string& notice) {
  // From --video's encoders, which have just made the game wait: the title says so at once, as
  // for F10's.
  videoNotice_ = notice;
  if (window_) window_->ShowRecording(true, notice);
}

void WindowFrontEnd::Send(platform::Machine& m, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) keys_.Send(m, m.Now(), bytes[i]);
}

void WindowFrontEnd::Present(const Frame& frame) {
  if (const auto took = window_->Show(frame)) stats_.Presented(frame.at, *took);
}

int WindowFrontEnd::Finish(platform::Machine& machine, int status) {
  machine.SetPacer(nullptr, 0);
  if (watch_ && programEnded_) {
    watch_->Finish(machine.Now());
    TellMismatch();
  }
  speaker_.reset();
  recordings_.Finish(machine.Now());
  if (!DisplayLost()) window_->ShowRecording(false);
  window_->GetOverlay().SetBar(std::nullopt);
  window_->GetOverlay().ClearMessage();
  window_->GetOverlay().SetPanel({}, false);
  // Switched off (the close button, --stop-at, a signal), the program leaves nothing to read.
  if (programEnded_ && !console_.empty() && !DisplayLost() && StopSignal() == 0) {
    ShowMessageUntilKey(console_ + MissingPicturesNote(options_.dir), latched_, *window_, keyboard_,
                        pads_, [this](WindowKey key) {
                          if (key == WindowKey::kScreenshot) SaveScreenshot();
                          if (key == WindowKey::kFullscreen) {
                            window_->Act(key);
                            controls_.FullscreenChanged(window_->Fullscreen());
                          }
                        });
    if (DisplayLost()) status = kStatusDisplayGone;
  }
  stats_.Summary(WallMicros(), pacing_.TimeGivenUp());
  return status;
}

}  // namespace

std::optional<DisplayPath> OpenDisplay(std::string& error) {
  // Ctrl+C in the terminal should stop the process as usual, not arrive as a closed window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Leave the desktop's compositor on: it is what keeps a window from tearing.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  const bool chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (!chosen && std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    error =
        "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
        "use --headless to run without one";
    return std::nullopt;
  }
  if (!ChooseVideoDriver(error)) return std::nullopt;
  const DisplayPath path = ChooseDisplayPath();
  WatchTheDisplay();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const std::string why = !chosen && driver != nullptr && std::string_view(driver) == "x11"
                                ? "cannot reach the X server named by DISPLAY"
                                : SDL_GetError();
    error = "no display to open a window on (" + why + "); use --headless to run without one";
    return std::nullopt;
  }
  // SDL falls back to drivers that draw into memory; a player would see nothing.
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (!chosen && (driver == "offscreen" || driver == "dummy")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error =
        "no display to open a window on (cannot reach the one named by DISPLAY or "
        "WAYLAND_DISPLAY); use --headless to run without one";
    return std::nullopt;
  }
  // Without gamepads the keyboard still plays: a failure here is no reason to stop.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  return path;
}

std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const Options& options, DisplayPath path,
                                             SettingsFile* settings) {
  return std::make_unique<WindowFrontEnd>(options, path, settings);
}

}  // namespace host::window
