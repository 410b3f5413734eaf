#include "host/window/window_front_end.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "host/frame.h"
#include "host/image_files.h"
#include "host/window/key_map.h"
#include "host/window/screenshot_name.h"
#include "host/window/text_screen.h"

namespace host::window {

namespace {

std::uint64_t WallMicros() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// For the stats file, on the same clock as other processes' time stamps.
long long RealMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool IsModifier(SDL_Scancode key) {
  switch (key) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::unique_ptr<WindowFrontEnd> WindowFrontEnd::Create(const Options& options, std::string& error) {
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
  const DisplayPath path = ChooseDisplayPath();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no display to open a window on (") + SDL_GetError() +
            "); use --headless to run without one";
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
  return std::unique_ptr<WindowFrontEnd>(new WindowFrontEnd(options, path));
}

WindowFrontEnd::WindowFrontEnd(const Options& options, DisplayPath path)
    : options_(options), path_(path) {}

WindowFrontEnd::~WindowFrontEnd() {
  speaker_.reset();
  display_.reset();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
  if (stats_ != nullptr) std::fclose(stats_);
}

void WindowFrontEnd::Attach(platform::Machine& machine) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("bounce", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kFrameWidth * options_.scale, 240 * options_.scale, flags);
  if (window_ == nullptr) throw WindowError(std::string("cannot open a window: ") + SDL_GetError());
  std::string error;
  display_ = MakeDisplay(window_, path_, error);
  if (!display_) throw WindowError("cannot draw into the window: " + error);
  SDL_DisplayMode mode{};
  const int index = SDL_GetWindowDisplayIndex(window_);
  presentClock_ = std::make_unique<PresentClock>(
      index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 ? mode.refresh_rate : 0);
  // Keys only; no text input or input method in the way.
  SDL_StopTextInput();

  if (!options_.mute) {
    speaker_ = SpeakerOutput::Open(options_.volume, error);
    if (!speaker_)
      std::fprintf(stderr, "bounce: no sound device (%s); playing silently\n", error.c_str());
  }
  if (const char* statsFile = std::getenv("BOUNCE_WINDOW_STATS")) {
    stats_ = std::fopen(statsFile, "w");
    if (stats_ != nullptr) std::fprintf(stats_, "display %s\n", display_->Name());
  }

  // What the monitor shows before the program's first mode set: black.
  OnRetraceStart(machine.Now(), machine);
  Present(latched_);
  machine.AddListener(this);
  machine.SetPacer(this, kPaceInterval);
  wallStart_ = WallMicros();
  pacing_.Start(machine.Now(), wallStart_);
}

void WindowFrontEnd::OnRetraceStart(platform::Micros t, const platform::Machine& m) {
  latched_.Latch(t, m);
  ++framesLatched_;
}

void WindowFrontEnd::OnSpeaker(platform::Micros t, double hz) {
  if (!speaker_) return;
  speaker_->Change(t, hz);
  if (stats_ != nullptr) {
    std::fprintf(stats_, "speaker %llu %.2f %.2f\n", static_cast<unsigned long long>(t), hz,
                 speaker_->LatencyMillis());
  }
}

void WindowFrontEnd::OnConsole(platform::Micros, std::string_view text) {
  // Enough for a screenful; older text would scroll off anyway.
  console_.append(text);
  if (console_.size() > 8192) console_.erase(0, console_.size() - 8192);
}

void WindowFrontEnd::OnExit(platform::Micros, std::uint8_t) { programEnded_ = true; }

void WindowFrontEnd::Pace(platform::Micros t, platform::Machine& m) {
  const std::uint64_t wall = WallMicros();
  const std::uint64_t due = pacing_.WallOf(t);
  if (due > wall) mostLead_ = std::max(mostLead_, due - wall);
  HandleEvents(&m);
  if (speaker_) speaker_->Feed(t);
  PresentIfDue();
  const std::uint64_t sleep = pacing_.SleepFor(t, WallMicros());
  if (sleep > 0) std::this_thread::sleep_for(std::chrono::microseconds(sleep));
}

void WindowFrontEnd::HandleEvents(platform::Machine* m) {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    switch (e.type) {
      case SDL_QUIT:
        closed_ = true;
        // The power switch: the program stops where it is.
        if (m != nullptr) throw platform::PowerOff{0};
        return;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
            display_->Invalidate();
            shownSerial_ = 0;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            if (m != nullptr) ReleaseHeldKeys(*m);
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        HandleKey(e.key, m);
        break;
      default:
        break;
    }
  }
}

bool WindowFrontEnd::WindowKey(const SDL_KeyboardEvent& key) {
  const SDL_Scancode sc = key.keysym.scancode;
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
  if (sc == SDL_SCANCODE_F11 ||
      (alt && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER))) {
    ToggleFullscreen();
    return true;
  }
  if (sc == SDL_SCANCODE_F12) {
    SaveScreenshot();
    return true;
  }
  return false;
}

void WindowFrontEnd::HandleKey(const SDL_KeyboardEvent& key, platform::Machine* m) {
  // The host's own key repeat is not passed on. A PC keyboard's typematic repeat would resend
  // the make code of the last key pressed, which leaves port 60h as it was, and stops when that
  // key is let go, so the game reads the same codes without it.
  if (key.repeat != 0) return;
  const SDL_Scancode sc = key.keysym.scancode;
  if (key.type == SDL_KEYDOWN) {
    if (WindowKey(key)) {
      swallowed_.insert(sc);
      return;
    }
    if (m == nullptr) {
      if (!IsModifier(sc)) keyAfterEnd_ = true;
      return;
    }
    if (!held_.insert(sc).second) return;
    const ScanBytes b = KeyDownBytes(sc);
    SendBytes(*m, b.bytes.data(), b.count);
    return;
  }
  if (swallowed_.erase(sc) != 0) return;
  if (held_.erase(sc) == 0 || m == nullptr) return;
  const ScanBytes b = KeyUpBytes(sc);
  SendBytes(*m, b.bytes.data(), b.count);
}

void WindowFrontEnd::SendBytes(platform::Machine& m, const std::uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    const platform::Micros at = keys_.Send(m, m.Now(), bytes[i]);
    if (stats_ != nullptr) {
      std::fprintf(stats_, "key %lld %llu %02X\n", RealMicros(),
                   static_cast<unsigned long long>(at), unsigned{bytes[i]});
    }
  }
}

void WindowFrontEnd::ReleaseHeldKeys(platform::Machine& m) {
  // Keys let go while another window had the keyboard would never come up otherwise.
  for (const SDL_Scancode sc : held_) {
    const ScanBytes b = KeyUpBytes(sc);
    SendBytes(m, b.bytes.data(), b.count);
  }
  held_.clear();
}

void WindowFrontEnd::PresentIfDue() {
  if (latched_.serial == shownSerial_ || !presentClock_->Due(WallMicros())) return;
  Present(latched_);
}

void WindowFrontEnd::Present(const Frame& frame) {
  const std::uint64_t began = WallMicros();
  const bool drawn = display_->Show(frame);
  const std::uint64_t ended = WallMicros();
  shownSerial_ = frame.serial;
  onScreen_ = frame;
  if (!drawn) return;
  presentClock_->Presented(began, ended);
  ++framesPresented_;
  if (stats_ != nullptr) {
    std::fprintf(stats_, "present %lld %llu %llu\n", RealMicros(),
                 static_cast<unsigned long long>(frame.at),
                 static_cast<unsigned long long>(ended - began));
  }
}

void WindowFrontEnd::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  display_->Invalidate();
  shownSerial_ = 0;
}

void WindowFrontEnd::SaveScreenshot() {
  const std::vector<std::uint8_t> rgb = onScreen_.Rgb();
  const std::string name = NextScreenshotName(".");
  std::string error;
  if (!WritePng(name, kFrameWidth, kFrameHeight, rgb.data(), error)) {
    std::fprintf(stderr, "bounce: %s\n", error.c_str());
    return;
  }
  std::error_code ec;
  const auto where = std::filesystem::absolute(name, ec).lexically_normal();
  std::printf("bounce: screenshot saved as %s\n", ec ? name.c_str() : where.c_str());
  std::fflush(stdout);
}

void WindowFrontEnd::Finish(platform::Machine& machine, int) {
  machine.SetPacer(nullptr, 0);
  speaker_.reset();
  if (programEnded_ && !closed_ && !console_.empty()) {
    // The player may have no terminal: the message stays in the window until they have read it.
    Frame text;
    DrawTextScreen(console_, text);
    text.at = machine.Now();
    text.serial = latched_.serial + 1;
    latched_ = text;
    display_->Invalidate();
    Present(latched_);
    WaitForKeyOrClose();
  }
  WriteSummary();
}

void WindowFrontEnd::WaitForKeyOrClose() {
  while (!closed_ && !keyAfterEnd_) {
    if (SDL_WaitEvent(nullptr) == 0) break;
    HandleEvents(nullptr);
    if (shownSerial_ != latched_.serial) Present(latched_);
  }
}

void WindowFrontEnd::WriteSummary() {
  if (stats_ == nullptr) return;
  const double wall = static_cast<double>(WallMicros() - wallStart_) / 1e6;
  std::fprintf(stats_,
               "summary wall_s=%.3f cpu_s=%.3f frames_latched=%llu frames_presented=%llu "
               "most_lead_us=%llu given_up_us=%llu\n",
               wall, CpuSeconds(), static_cast<unsigned long long>(framesLatched_),
               static_cast<unsigned long long>(framesPresented_),
               static_cast<unsigned long long>(mostLead_),
               static_cast<unsigned long long>(pacing_.TimeGivenUp()));
  std::fflush(stats_);
}

}  // namespace host::window
