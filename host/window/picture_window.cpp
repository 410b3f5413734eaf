#include "host/window/picture_window.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/image_files.h"
#include "host/window/screenshot_name.h"
#include "host/window/window_front_end.h"

namespace host::window {

PictureWindow::PictureWindow(DisplayPath path, int scale, bool fullscreen) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("bounce", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kFrameWidth * scale, 240 * scale, flags);
  if (window_ == nullptr) throw WindowError(std::string("cannot open a window: ") + SDL_GetError());
  std::string error;
  display_ = MakeDisplay(window_, path, error);
  if (!display_) {
    SDL_DestroyWindow(window_);
    throw WindowError("cannot draw into the window: " + error);
  }
  SDL_DisplayMode mode{};
  const int index = SDL_GetWindowDisplayIndex(window_);
  presentClock_ = std::make_unique<PresentClock>(
      index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 ? mode.refresh_rate : 0);
}

PictureWindow::~PictureWindow() {
  display_.reset();
  SDL_DestroyWindow(window_);
}

bool PictureWindow::Due(const Frame& frame) const {
  return !Showing(frame) && presentClock_->Due(WallMicros());
}

std::optional<std::uint64_t> PictureWindow::Show(const Frame& frame) {
  const std::uint64_t began = WallMicros();
  const bool drawn = display_->Show(frame);
  const std::uint64_t ended = WallMicros();
  shownSerial_ = frame.serial;
  onScreen_ = frame;
  if (!drawn) return std::nullopt;
  presentClock_->Presented(began, ended);
  return ended - began;
}

void PictureWindow::HandleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
      Invalidate();
      break;
    default:
      break;
  }
}

void PictureWindow::Act(WindowKey key) {
  switch (key) {
    case WindowKey::kFullscreen:
      ToggleFullscreen();
      break;
    case WindowKey::kScreenshot:
      SaveScreenshot();
      break;
    case WindowKey::kRecord:
    case WindowKey::kNone:
      break;
  }
}

void PictureWindow::ShowRecording(bool recording) {
  SDL_SetWindowTitle(window_, recording ? "bounce - recording" : "bounce");
}

void PictureWindow::Invalidate() {
  display_->Invalidate();
  shownSerial_ = 0;
}

void PictureWindow::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  Invalidate();
}

void PictureWindow::SaveScreenshot() const {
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

}  // namespace host::window
