#include "host/window/window_front_end.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "host/core/frame.h"
#include "host/core/key_spacing.h"
#include "host/core/player_input.h"
#include "host/core/wall_pacing.h"
#include "host/session/picture_dir.h"
#include "host/session/report.h"
#include "host/session/stop_signals.h"
#include "host/window/display_watch.h"
#include "host/window/game_pads.h"
#include "host/window/keyboard.h"
#include "host/window/message_screen.h"
#include "host/window/pacing.h"
#include "host/window/picture_window.h"
#include "host/window/recordings.h"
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

// All on the game's own thread: the machine calls the pacer, which takes the window's events,
// feeds the sound device, presents the newest frame and sleeps until the wall clock catches up.
class WindowFrontEnd : public FrontEnd, public platform::MachineListener, public platform::Pacer {
 public:
  WindowFrontEnd(const Options& options, DisplayPath path)
      : options_(options), path_(path), recordings_(".", options.videoSize) {}
  ~WindowFrontEnd() override;

  void Attach(platform::Machine& machine) override;
  int Finish(platform::Machine& machine, int status) override;

  void OnRetraceStart(platform::Micros t, const platform::Machine& m) override;
  void OnSpeaker(platform::Micros t, double hz) override;
  void OnConsole(platform::Micros t, std::string_view text) override;
  void OnExit(platform::Micros t, std::uint8_t code) override;

  void Pace(platform::Micros t, platform::Machine& m) override;

 private:
  void HandleEvents(platform::Machine& m);
  void Send(platform::Machine& m, const std::uint8_t* bytes, std::size_t count);
  void Present(const Frame& frame);

  Options options_;
  DisplayPath path_;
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
  // F10's, beside the F12 screenshots.
  Recordings recordings_;
  WindowStats stats_;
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

void WindowFrontEnd::Attach(platform::Machine& machine) {
  window_ = std::make_unique<PictureWindow>(path_, options_.scale, options_.fullscreen);
  // Keys only; no text input or input method in the way.
  SDL_StopTextInput();
  if (!options_.mute) {
    std::string error;
    speaker_ = SpeakerOutput::Open(options_.volume, error);
    if (!speaker_)
      std::fprintf(stderr, "bounce: no sound device (%s); playing silently\n", error.c_str());
  }
  stats_.Start(window_->DisplayName(), WallMicros(), speaker_);

  // What the monitor shows before the program's first mode set: black.
  OnRetraceStart(machine.Now(), machine);
  Present(latched_);
  // The front end first: the statistics read the sound device's queue after it took a tone.
  machine.AddListener(this);
  machine.AddListener(&recordings_);
  machine.AddListener(&stats_);
  machine.SetPacer(this, kPaceInterval);
  pacing_.Start(machine.Now());
}

void WindowFrontEnd::OnRetraceStart(platform::Micros t, const platform::Machine& m) {
  latched_.Latch(t, m);
}

void WindowFrontEnd::OnSpeaker(platform::Micros t, double hz) {
  if (!speaker_) return;
  if (const std::int64_t moved = speaker_->Change(t, hz)) stats_.SoundMoved(t, moved);
}

void WindowFrontEnd::OnConsole(platform::Micros, std::string_view text) {
  console_.append(text);
  if (console_.size() > kConsoleKept) console_.erase(0, console_.size() - kConsoleKept);
}

void WindowFrontEnd::OnExit(platform::Micros, std::uint8_t) { programEnded_ = true; }

// A stop signal or a display that went away ends the run where it is, as --stop-at would.
void StopIfAsked() {
  if (DisplayLost()) throw platform::PowerOff{kStatusDisplayGone};
  if (const int signal = StopSignal()) throw platform::PowerOff{kStatusSignalBase + signal};
}

void WindowFrontEnd::Pace(platform::Micros t, platform::Machine& m) {
  StopIfAsked();
  const std::uint64_t wall = WallMicros();
  const std::uint64_t due = pacing_.WallOf(t);
  if (due > wall) stats_.Ahead(due - wall);
  HandleEvents(m);
  if (speaker_) {
    if (const std::int64_t moved = speaker_->Feed(t)) stats_.SoundMoved(t, moved);
  }
  if (window_->Due(latched_)) Present(latched_);
  recordings_.Poll();
  // Encoders that cannot keep pace have just made the game wait: the title says so at once.
  if (const auto notice = recordings_.TakeNotice()) window_->ShowRecording(true, *notice);
  StopIfAsked();
  const std::uint64_t sleep = pacing_.SleepFor(t);
  if (sleep > 0) std::this_thread::sleep_for(std::chrono::microseconds(sleep));
}

void WindowFrontEnd::HandleEvents(platform::Machine& m) {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    switch (e.type) {
      case SDL_QUIT:
        // SDL also says so when the display went away or a signal came.
        StopIfAsked();
        // The power switch: the program stops where it is.
        throw platform::PowerOff{0};
      case SDL_WINDOWEVENT:
        window_->HandleWindowEvent(e.window);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          const std::vector<std::uint8_t> bytes = keyboard_.ReleaseAll();
          Send(m, bytes.data(), bytes.size());
        }
        break;
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
      case SDL_CONTROLLERAXISMOTION: {
        const std::vector<std::uint8_t> bytes = pads_.Handle(e);
        Send(m, bytes.data(), bytes.size());
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const KeyAction action = keyboard_.Handle(e.key);
        if (action.window == WindowKey::kRecord) {
          recordings_.Toggle(m);
          window_->ShowRecording(recordings_.Recording());
        }
        window_->Act(action.window);
        Send(m, action.bytes.data(), action.bytes.size());
        break;
      }
      default:
        break;
    }
  }
}

void WindowFrontEnd::Send(platform::Machine& m, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) keys_.Send(m, m.Now(), bytes[i]);
}

void WindowFrontEnd::Present(const Frame& frame) {
  if (const auto took = window_->Show(frame)) stats_.Presented(frame.at, *took);
}

int WindowFrontEnd::Finish(platform::Machine& machine, int status) {
  machine.SetPacer(nullptr, 0);
  speaker_.reset();
  recordings_.Finish(machine.Now());
  if (!DisplayLost()) window_->ShowRecording(false);
  // Switched off (the close button, --stop-at, a signal), the program leaves nothing to read.
  if (programEnded_ && !console_.empty() && !DisplayLost() && StopSignal() == 0) {
    ShowMessageUntilKey(console_ + MissingPicturesNote(options_.dir), latched_, *window_, keyboard_,
                        pads_);
    if (DisplayLost()) status = kStatusDisplayGone;
  }
  stats_.Summary(WallMicros(), pacing_.TimeGivenUp());
  return status;
}

}  // namespace

std::unique_ptr<FrontEnd> OpenWindowFrontEnd(const Options& options, std::string& error) {
  // Ctrl+C in the terminal should stop the process as usual, not arrive as a closed window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Leave the desktop's compositor on: it is what keeps a window from tearing.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  const bool chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (!chosen && std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    error =
        "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
        "use --headless to run without one";
    return nullptr;
  }
  if (!ChooseVideoDriver(error)) return nullptr;
  const DisplayPath path = ChooseDisplayPath();
  WatchTheDisplay();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const std::string why = !chosen && driver != nullptr && std::string_view(driver) == "x11"
                                ? "cannot reach the X server named by DISPLAY"
                                : SDL_GetError();
    error = "no display to open a window on (" + why + "); use --headless to run without one";
    return nullptr;
  }
  // SDL falls back to drivers that draw into memory; a player would see nothing.
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (!chosen && (driver == "offscreen" || driver == "dummy")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error =
        "no display to open a window on (cannot reach the one named by DISPLAY or "
        "WAYLAND_DISPLAY); use --headless to run without one";
    return nullptr;
  }
  // Without gamepads the keyboard still plays: a failure here is no reason to stop.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  return std::make_unique<WindowFrontEnd>(options, path);
}

}  // namespace host::window
