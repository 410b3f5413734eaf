#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/frame.h"
#include "host/window/display.h"
#include "host/window/keyboard.h"
#include "host/window/overlay.h"
#include "host/window/pacing.h"

namespace host::window {

// The SDL window and the picture in it, at 4:3 between black borders. Frames go out at most once
// per display refresh; what is on the screen can be had as the player sees it. Fullscreen is the
// window manager's when there is one to ask, else the window covers the display itself; either way
// nothing is drawn for a size that the display server does not give the window.
// The window is never larger than the screen: a size past it (asked for, or given by another
// client) is cut back. It opens within the desktop's work area, its frame included, and is never
// made smaller than 320 x 240 by a window manager.
class PictureWindow {
 public:
  // Opens a window of `scale` times 320 x 240 that draws through `path`; throws WindowError when
  // it cannot.
  PictureWindow(DisplayPath path, int scale, bool fullscreen);
  ~PictureWindow();
  PictureWindow(const PictureWindow&) = delete;
  PictureWindow& operator=(const PictureWindow&) = delete;

  const char* DisplayName() const { return display_->Name(); }

  // Whether `frame` should go to the screen now: it is not there yet, or the overlay changed,
  // and the display is ready for another picture.
  bool Due(const Frame& frame) const;
  bool Showing(const Frame& frame) const {
    return frame.serial == shownSerial_ && overlay_.Version() == shownOverlay_;
  }
  // What the host shows over the picture.
  Overlay& GetOverlay() { return overlay_; }
  // The point (x, y) of the window, in SDL's window coordinates, in the picture's own pixels,
  // with the picture's size in them; nothing outside the picture.
  struct PicturePoint {
    int x, y, width, height;
  };
  std::optional<PicturePoint> PointInPicture(int x, int y) const;
  // Puts the frame on the screen; gives how long that took, or nothing when there was nothing
  // to draw.
  std::optional<std::uint64_t> Show(const Frame& frame);

  // The next frame is drawn whole: after a new picture of another kind, or when the window was
  // resized, exposed or shown again.
  void Invalidate();
  void HandleWindowEvent(const SDL_WindowEvent& event);
  // Fullscreen on and off; the window's other keys are its owner's.
  void Act(WindowKey key);
  // Whether the window was last asked to be fullscreen.
  bool Fullscreen() const { return fullscreen_; }

  // The smallest picture F12 saves: a VGA monitor's 4:3 at four times 320 across.
  static constexpr int kLeastSeenWidth = 1280;
  struct SeenPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
  };
  // The frame on the screen as the player sees it, sharp at 4:3: at the window's picture size,
  // and never smaller than 1280 x 960. The overlay is not in it.
  SeenPicture Seen() const;
  // The title says so while a recording goes on, with `notice` beside it when there is one.
  void ShowRecording(bool recording, const std::string& notice = "");

 private:
  // Whether the window is larger than its screen, and the size that fits.
  bool LargerThanScreen(int& fitWidth, int& fitHeight) const;
  void FitFrameIntoWorkArea();
  void ToggleFullscreen();
  void CoverDisplay();
  // Whether SDL's idea of the window's size is the display server's, after setting SDL right
  // where it can be.
  bool SizeAgreed();

  SDL_Window* window_ = nullptr;
  // The window's place before it covered the display by itself.
  std::optional<SDL_Rect> windowed_;
  // When fullscreen was asked of the window manager, which may take its time to answer.
  std::optional<std::uint64_t> askedAt_;
  bool checkSize_ = true;
  // Whether the window manager's frame was known and fitted into the work area.
  bool framed_ = false;
  bool fullscreen_ = false;
  std::unique_ptr<Display> display_;
  std::unique_ptr<PresentClock> presentClock_;
  // The one copy of what the window shows: the display redraws only what differs from it, and
  // F12 saves it.
  Frame shown_;
  // The last frame handed to Show, drawn or not: it is not handed again.
  std::uint64_t shownSerial_ = 0;
  Overlay overlay_;
  std::uint64_t shownOverlay_ = 0;
};

}  // namespace host::window
