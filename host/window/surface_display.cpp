/*
 * Draws the game's picture into a plain pixel surface with the CPU, repeating only what changed
 * where it can. SurfaceDisplay compares the new frame with the shown one, scales the changed areas
 * into the target its Canvas hands out, mixes the overlay's bands over them and passes the touched
 * rectangles to Present. A full redraw starts with Prepare, which fetches the target and fits the
 * picture into it; target, scaler size and picture position then hold until the next Prepare.
 */
#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/frame_diff.h"
#include "host/core/picture_scaler.h"
#include "host/window/canvas.h"
#include "host/window/display_parts.h"

namespace host::window {

namespace {

constexpr int kWidth = kFrameWidth;
constexpr int kHeight = kFrameHeight;

// The window's own framebuffer, not one that SDL would emulate with a renderer.
class WindowSurfaceCanvas : public Canvas {
 public:
  explicit WindowSurfaceCanvas(SDL_Window* window) : window_(window) {}
  ~WindowSurfaceCanvas() override { SDL_FreeSurface(staging_); }

  SDL_Surface* Prepare() override {
    surface_ = SDL_GetWindowSurface(window_);
    if (surface_ == nullptr) return nullptr;
    // Later drawing covers only the picture, so the borders around it get their black here.
    SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
    const SDL_PixelFormat* f = surface_->format;
    const bool direct =
        f->BytesPerPixel == 4 && ByteMask(f->Rmask) && ByteMask(f->Gmask) && ByteMask(f->Bmask);
    SDL_FreeSurface(staging_);
    staging_ = nullptr;
    if (!direct) {
      // Mixing works on whole bytes; anything else is drawn aside and converted by SDL.
      staging_ =
          SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, 32, SDL_PIXELFORMAT_XRGB8888);
      if (staging_ == nullptr) return nullptr;
      SDL_FillRect(staging_, nullptr, 0);
    }
    return staging_ != nullptr ? staging_ : surface_;
  }

  void Present(const std::vector<SDL_Rect>& rects, bool all) override {
    if (staging_ != nullptr) {
      for (const SDL_Rect& r : rects) {
        SDL_Rect dst = r;
        SDL_BlitSurface(staging_, &r, surface_, &dst);
      }
    }
    if (all) {
      // After a full redraw the borders are new as well, and no rectangle in the list covers them.
      SDL_UpdateWindowSurface(window_);
    } else {
      SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
  }

 private:
  static bool ByteMask(std::uint32_t mask) {
    return mask == 0xFFu || mask == 0xFF00u || mask == 0xFF0000u || mask == 0xFF000000u;
  }

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;
  SDL_Surface* staging_ = nullptr;
};

class SurfaceDisplay : public Display {
 public:
  explicit SurfaceDisplay(std::unique_ptr<Canvas> canvas)
      : canvas_(std::move(canvas)), scaler_(kWidth, kHeight) {}

  const char* Name() const override { return "surface"; }
  void Invalidate() override { full_ = true; }

  bool Show(const Frame& frame, const Frame& shown, const Overlay& overlay) override {
    std::vector<Rect> areas;
    if (full_ || shown.serial == 0) {
      // A failure returns before full_ is cleared, so a pending full redraw is tried again by the
      // next Show.
      if (!Prepare()) return false;
      areas.push_back({0, 0, kWidth, kHeight});
    } else {
      areas = ChangedAreas(shown, frame);
    }
    // The rows under the overlay, as it is and as it was, are drawn again, and it over them.
    if (overlay.Version() != overlayVersion_ || bandsSize_ != std::pair{picture_.w, picture_.h}) {
      for (const Overlay::Band& band : bands_) areas.push_back(SourceRows(band));
      bands_ = overlay.Render(picture_.w, picture_.h);
      overlayVersion_ = overlay.Version();
      bandsSize_ = {picture_.w, picture_.h};
    } else if (!areas.empty()) {
      // Blend mixes into whatever the target holds. Rows that already carry the band must be drawn
      // from the frame again first, or the band would be mixed over its own earlier result and
      // grow denser with each frame.
      for (const Overlay::Band& band : bands_) areas.push_back(SourceRows(band));
    }
    if (areas.empty()) return false;
    // The table holds finished pixels in the target's format, so a full redraw, which may bring a
    // new target, rebuilds it even when the frame's colours are the same.
    if (full_ || frame.mode != shown.mode || frame.colors != shown.colors) {
      ColourTable(frame, target_->format, colours_);
    }
    if (SDL_MUSTLOCK(target_)) SDL_LockSurface(target_);
    // Read after the lock, since SDL may set the pixel pointer only then. It points at the
    // picture's top left pixel, from which the scaler and the bands both count.
    auto* base = static_cast<std::uint8_t*>(target_->pixels) +
                 static_cast<std::ptrdiff_t>(picture_.y) * target_->pitch + picture_.x * 4;
    const std::size_t pitch = static_cast<std::size_t>(target_->pitch) / 4;
    rects_.clear();
    for (const Rect& area : areas) {
      const Rect out = scaler_.Draw(frame.pixels.data(), colours_, area,
                                    reinterpret_cast<std::uint32_t*>(base), pitch);
      if (!out.Empty()) rects_.push_back({out.x + picture_.x, out.y + picture_.y, out.w, out.h});
    }
    for (const Overlay::Band& band : bands_)
      Blend(band, reinterpret_cast<std::uint32_t*>(base), pitch);
    // SDL does not allow blits from a locked surface, and Present may blit from this one.
    if (SDL_MUSTLOCK(target_)) SDL_UnlockSurface(target_);
    canvas_->Present(rects_, full_);
    full_ = false;
    return true;
  }

 private:
  // The whole rows of the source that the scaler draws into the band's rows, and one each side
  // for the rows that mix two.
  Rect SourceRows(const Overlay::Band& band) const {
    // With 200 source rows and a picture 600 high, a band at y 30 of height 30 covers source rows
    // 10 to 19. The result is top 9 and bottom 22, with bottom exclusive, so a row that is only
    // partly covered is included too. Both ends are kept inside the frame.
    const int top = std::max(0, band.y * kHeight / std::max(1, picture_.h) - 1);
    const int bottom =
        std::min(kHeight, (band.y + band.height) * kHeight / std::max(1, picture_.h) + 2);
    return {0, top, kWidth, std::max(0, bottom - top)};
  }

  // The band over the picture, mixed by its alpha, in the target's own channel order.
  void Blend(const Overlay::Band& band, std::uint32_t* base, std::size_t pitch) const {
    const SDL_PixelFormat* f = target_->format;
    for (int y = 0; y < band.height; ++y) {
      std::uint32_t* row = base + static_cast<std::size_t>(band.y + y) * pitch;
      const std::uint32_t* src = band.argb.data() + static_cast<std::size_t>(y) * picture_.w;
      for (int x = 0; x < picture_.w; ++x) {
        const std::uint32_t a = src[x] >> 24;
        if (a == 0) continue;
        const std::uint32_t d = row[x];
        std::uint32_t out = 0;
        for (const auto& [shift, from] :
             {std::pair{f->Rshift, 16}, std::pair{f->Gshift, 8}, std::pair{f->Bshift, 0}}) {
          const std::uint32_t s = (src[x] >> from) & 0xFF;
          const std::uint32_t dc = (d >> shift) & 0xFF;
          // The 127 rounds to the nearest value: 255 at alpha 128 over 0 gives (32640 + 127) / 255
          // = 128. Alpha 255 gives exactly the band's own colour, and alpha 0 was skipped above.
          out |= ((s * a + dc * (255 - a) + 127) / 255) << shift;
        }
        row[x] = out;
      }
    }
    rects_.push_back({picture_.x, picture_.y + band.y, picture_.w, band.height});
  }

  bool Prepare() {
    target_ = canvas_->Prepare();
    if (target_ == nullptr) return false;
    picture_ = FitPicture(target_->w, target_->h);
    scaler_.SetOutput(picture_.w, picture_.h);
    return true;
  }

  std::unique_ptr<Canvas> canvas_;
  SDL_Surface* target_ = nullptr;
  PictureScaler scaler_;
  Rect picture_;
  std::uint32_t colours_[256] = {};
  mutable std::vector<SDL_Rect> rects_;
  bool full_ = true;
  // The overlay as drawn over the picture now.
  std::vector<Overlay::Band> bands_;
  std::uint64_t overlayVersion_ = 0;
  std::pair<int, int> bandsSize_;
};

}  // namespace

std::unique_ptr<Display> MakeSurfaceDisplay(SDL_Window* window, std::string& error) {
  if (std::string_view(SDL_GetCurrentVideoDriver()) == "wayland") {
    auto canvas = MakeWaylandCanvas(window);
    if (!canvas) {
      error = "the compositor gives no shared-memory buffers";
      return nullptr;
    }
    return std::make_unique<SurfaceDisplay>(std::move(canvas));
  }
  // Must be set before the first SDL_GetWindowSurface, because SDL reads it when it creates the
  // window's framebuffer. That first call then serves as a test, so a failure is reported here and
  // not at the first Show.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_GetWindowSurface(window) == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  return std::make_unique<SurfaceDisplay>(std::make_unique<WindowSurfaceCanvas>(window));
}

}  // namespace host::window
