#pragma once

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "host/frame.h"
#include "host/key_spacing.h"
#include "host/options.h"
#include "host/session.h"
#include "host/window/display.h"
#include "host/window/pacing.h"
#include "host/window/speaker_output.h"
#include "platform/machine.h"

namespace host::window {

// The window could not be opened after all.
struct WindowError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The game in a window, in real time: the picture latched at each vertical retrace, the real
// keyboard as scan codes at port 60h, the speaker through the sound device, and the virtual
// clock held to the wall clock. All on the game's own thread: the machine calls the pacer.
class WindowFrontEnd : public FrontEnd, public platform::MachineListener, public platform::Pacer {
 public:
  // Virtual time between pacer calls: the most the virtual clock runs ahead of the wall.
  static constexpr platform::Micros kPaceInterval = 2000;
  // Behind the wall by more than this, the machine gives the time up instead of racing.
  static constexpr platform::Micros kMaxLag = 50000;

  // Starts SDL's video; null and a one-line reason when there is no display.
  static std::unique_ptr<WindowFrontEnd> Create(const Options& options, std::string& error);
  ~WindowFrontEnd() override;

  void Attach(platform::Machine& machine) override;
  void Finish(platform::Machine& machine, int status) override;

  void OnRetraceStart(platform::Micros t, const platform::Machine& m) override;
  void OnSpeaker(platform::Micros t, double hz) override;
  void OnConsole(platform::Micros t, std::string_view text) override;
  void OnExit(platform::Micros t, std::uint8_t code) override;

  void Pace(platform::Micros t, platform::Machine& m) override;

 private:
  WindowFrontEnd(const Options& options, DisplayPath path);

  void HandleEvents(platform::Machine* m);
  void HandleKey(const SDL_KeyboardEvent& key, platform::Machine* m);
  bool WindowKey(const SDL_KeyboardEvent& key);
  void SendBytes(platform::Machine& m, const std::uint8_t* bytes, int count);
  void ReleaseHeldKeys(platform::Machine& m);
  void PresentIfDue();
  void Present(const Frame& frame);
  void ToggleFullscreen();
  void SaveScreenshot();
  void WaitForKeyOrClose();
  void WriteSummary();

  Options options_;
  DisplayPath path_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Display> display_;
  std::unique_ptr<SpeakerOutput> speaker_;
  WallPacing pacing_{kMaxLag};
  std::unique_ptr<PresentClock> presentClock_;
  Frame latched_;
  Frame onScreen_;
  std::uint64_t shownSerial_ = 0;
  std::set<SDL_Scancode> held_;
  std::set<SDL_Scancode> swallowed_;
  KeySpacing keys_;
  std::string console_;
  bool programEnded_ = false;
  bool closed_ = false;
  bool keyAfterEnd_ = false;

  // Measurements for the benchmark, written when BOUNCE_WINDOW_STATS names a file.
  std::FILE* stats_ = nullptr;
  std::uint64_t framesLatched_ = 0;
  std::uint64_t framesPresented_ = 0;
  std::uint64_t mostLead_ = 0;
  std::uint64_t wallStart_ = 0;
};

}  // namespace host::window
