#include "host/window/picture_window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/core/picture_scaler.h"
#include "host/window/display_watch.h"
#include "host/window/server_window.h"
#include "host/window/window_error.h"

namespace host::window {

namespace {

// A window manager that says it makes windows fullscreen answers within this, or is taken not to.
constexpr std::uint64_t kWindowManagerAnswers = 500000;

// Where on the desktop display `index` is, and its size; nothing when SDL cannot tell.
std::optional<SDL_Rect> ScreenBounds(int index) {
  SDL_Rect bounds{};
  if (index < 0 || SDL_GetDisplayBounds(index, &bounds) != 0) return std::nullopt;
  return bounds;
}

// The part of display `index` that windows may take: the screen less the desktop's panels
// (_NET_WORKAREA on X11).
std::optional<SDL_Rect> WorkArea(int index) {
  SDL_Rect area{};
  if (index < 0 || SDL_GetDisplayUsableBounds(index, &area) != 0 || area.w <= 0 || area.h <= 0) {
    return ScreenBounds(index);
  }
  return area;
}

// Smaller than this, the game's own text would not be readable, and a window manager would let
// the player shrink the window to nothing.
constexpr int kMinimumWidth = kFrameWidth;
constexpr int kMinimumHeight = 240;

}  // namespace

PictureWindow::PictureWindow(DisplayPath path, int scale, bool fullscreen) {
  // Hidden until it can be drawn into: a renderer on OpenGL makes the window anew, and the
  // desktop would show the first one come and go.
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  int width = kFrameWidth * scale, height = 240 * scale;
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (const std::optional<SDL_Rect> area = WorkArea(0)) {
    width = std::min(width, area->w);
    height = std::min(height, area->h);
    x = area->x + (area->w - width) / 2;
    y = area->y + (area->h - height) / 2;
  }
  window_ = SDL_CreateWindow("bounce", x, y, width, height, flags);
  if (window_ == nullptr) throw WindowError(std::string("cannot open a window: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(window_, kMinimumWidth, kMinimumHeight);
  if (fullscreen) askedAt_ = WallMicros();
  fullscreen_ = fullscreen;
  std::string error;
  display_ = MakeDisplay(window_, path, error);
  if (!display_) {
    SDL_DestroyWindow(window_);
    throw WindowError("cannot draw into the window: " + error);
  }
  // Only now: a renderer on OpenGL may have made the window anew.
  WatchTheWindow(window_);
  SDL_ShowWindow(window_);
  FitFrameIntoWorkArea();
  SDL_DisplayMode mode{};
  const int index = SDL_GetWindowDisplayIndex(window_);
  presentClock_ = std::make_unique<PresentClock>(
      index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 ? mode.refresh_rate : 0);
}

PictureWindow::~PictureWindow() {
  display_.reset();
  SDL_DestroyWindow(window_);
}

// A window manager adds its frame around the window, and tells its size only once the window is
// shown: the window with its frame is then fitted into the work area, so that no panel covers the
// title bar and the bottom of the picture stays on the screen.
void PictureWindow::FitFrameIntoWorkArea() {
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) return;
  const std::optional<SDL_Rect> area = WorkArea(SDL_GetWindowDisplayIndex(window_));
  int top = 0, left = 0, bottom = 0, right = 0;
  if (!area || SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) return;
  if (top == 0 && left == 0 && bottom == 0 && right == 0) return;
  framed_ = true;
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  width = std::max(1, std::min(width, area->w - left - right));
  height = std::max(1, std::min(height, area->h - top - bottom));
  SDL_SetWindowSize(window_, width, height);
  SDL_SetWindowPosition(window_, area->x + left + (area->w - left - right - width) / 2,
                        area->y + top + (area->h - top - bottom - height) / 2);
}

bool PictureWindow::Due(const Frame& frame) const {
  return !Showing(frame) && presentClock_->Due(WallMicros());
}

bool PictureWindow::LargerThanScreen(int& fitWidth, int& fitHeight) const {
  const std::optional<SDL_Rect> screen = ScreenBounds(SDL_GetWindowDisplayIndex(window_));
  if (!screen) return false;
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  fitWidth = std::min(width, screen->w);
  fitHeight = std::min(height, screen->h);
  return width > screen->w || height > screen->h;
}

std::optional<std::uint64_t> PictureWindow::Show(const Frame& frame) {
  // The size is looked at only after it may have changed: every change comes with an event that
  // invalidates the window, or from the window itself, which invalidates it too.
  if (checkSize_) {
    // Nothing is drawn into a window larger than the screen: its framebuffer could be more than
    // SDL can count (23171 x 23171 pixels pass 2^31 bytes). It is cut back first.
    int fitWidth = 0, fitHeight = 0;
    if (LargerThanScreen(fitWidth, fitHeight)) {
      SDL_SetWindowSize(window_, fitWidth, fitHeight);
      Invalidate();
      return std::nullopt;
    }
    if (!SizeAgreed()) return std::nullopt;
  }
  const std::uint64_t began = WallMicros();
  const bool drawn = display_->Show(frame, shown_, overlay_);
  const std::uint64_t ended = WallMicros();
  shownSerial_ = frame.serial;
  shownOverlay_ = overlay_.Version();
  if (!drawn) return std::nullopt;
  shown_ = frame;
  presentClock_->Presented(began, ended);
  return ended - began;
}

void PictureWindow::HandleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
      // The frame's size may have come only after the window was shown.
      if (!framed_) FitFrameIntoWorkArea();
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
    default:
      break;
  }
}

void PictureWindow::ShowRecording(bool recording, const std::string& notice) {
  std::string title = recording ? "bounce - recording" : "bounce";
  if (recording && !notice.empty()) title += " (" + notice + ")";
  SDL_SetWindowTitle(window_, title.c_str());
}

std::optional<PictureWindow::PicturePoint> PictureWindow::PointInPicture(int x, int y) const {
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GetWindowSizeInPixels(window_, &pw, &ph);
  if (w <= 0 || h <= 0) return std::nullopt;
  // The picture is drawn in real pixels, the pointer told in the window's own units.
  const int px = static_cast<int>(static_cast<long long>(x) * pw / w);
  const int py = static_cast<int>(static_cast<long long>(y) * ph / h);
  const Rect fit = FitPicture(pw, ph);
  if (px < fit.x || py < fit.y || px >= fit.x + fit.w || py >= fit.y + fit.h) return std::nullopt;
  return PicturePoint{px - fit.x, py - fit.y, fit.w, fit.h};
}

void PictureWindow::Invalidate() {
  display_->Invalidate();
  shownSerial_ = 0;
  checkSize_ = true;
}

void PictureWindow::ToggleFullscreen() {
  askedAt_.reset();
  fullscreen_ = !fullscreen_;
  if (windowed_) {
    SDL_SetWindowPosition(window_, windowed_->x, windowed_->y);
    SDL_SetWindowSize(window_, windowed_->w, windowed_->h);
    windowed_.reset();
  } else if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) {
    SDL_SetWindowFullscreen(window_, 0);
  } else if (WindowManagerDoesFullscreen(window_)) {
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    askedAt_ = WallMicros();
  } else {
    CoverDisplay();
  }
  Invalidate();
}

// With no window manager the window's own place and size are the server's to set at once.
void PictureWindow::CoverDisplay() {
  const std::optional<SDL_Rect> bounds = ScreenBounds(SDL_GetWindowDisplayIndex(window_));
  if (!bounds) return;
  SDL_Rect windowed{};
  SDL_GetWindowPosition(window_, &windowed.x, &windowed.y);
  // After a request for fullscreen that no one answered, SDL's size is the one it asked for.
  if (const std::optional<WindowSize> server = ServerWindowSize(window_)) {
    windowed.w = server->w;
    windowed.h = server->h;
  } else {
    SDL_GetWindowSize(window_, &windowed.w, &windowed.h);
  }
  windowed_ = windowed;
  SDL_SetWindowPosition(window_, bounds->x, bounds->y);
  SDL_SetWindowSize(window_, bounds->w, bounds->h);
  SDL_RaiseWindow(window_);
}

bool PictureWindow::SizeAgreed() {
  const std::optional<WindowSize> server = ServerWindowSize(window_);
  checkSize_ = false;
  if (!server) return true;
  WindowSize sdl;
  SDL_GetWindowSize(window_, &sdl.w, &sdl.h);
  if (sdl == *server) {
    askedAt_.reset();
    return true;
  }
  checkSize_ = true;
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) == 0) {
    // SDL takes the size it is told for the window's own, as the server has it already.
    SDL_SetWindowSize(window_, server->w, server->h);
    display_->Invalidate();
    return false;
  }
  if (askedAt_ && WallMicros() - *askedAt_ < kWindowManagerAnswers) return false;
  // Fullscreen was asked for and no one answered: the window covers the display by itself.
  SDL_SetWindowFullscreen(window_, 0);
  CoverDisplay();
  display_->Invalidate();
  askedAt_.reset();
  return false;
}

PictureWindow::SeenPicture PictureWindow::Seen() const {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_, &w, &h);
  // A multiple of 4 across keeps the height an exact three quarters of it.
  const int width = std::max(kLeastSeenWidth, FitPicture(w, h).w / 4 * 4);
  const int height = width / 4 * 3;
  return {width, height, shown_.ScaledRgb(width, height)};
}

}  // namespace host::window
