#include <cstring>
#include <string_view>
#include <vector>

#include "host/core/frame_diff.h"
#include "host/core/picture_scaler.h"
#include "host/window/display_parts.h"

namespace host::window {

namespace {

constexpr int kWidth = kFrameWidth;
constexpr int kHeight = kFrameHeight;

// The pixels the processor path draws into, at the window's real size, and how they reach the
// screen.
class Canvas {
 public:
  virtual ~Canvas() = default;
  // The pixels to draw into, made anew for the window's size now; null when there is none.
  virtual SDL_Surface* Prepare() = 0;
  // Puts the rectangles drawn since Prepare, or all of the canvas, on the screen.
  virtual void Present(const std::vector<SDL_Rect>& rects, bool all) = 0;
};

// The window's own framebuffer, not one that SDL would emulate with a renderer.
class WindowSurfaceCanvas : public Canvas {
 public:
  explicit WindowSurfaceCanvas(SDL_Window* window) : window_(window) {}
  ~WindowSurfaceCanvas() override { SDL_FreeSurface(staging_); }

  SDL_Surface* Prepare() override {
    surface_ = SDL_GetWindowSurface(window_);
    if (surface_ == nullptr) return nullptr;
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

// Pixels kept here at the renderer's output size, which is the window's size in real pixels at
// any desktop scale; only the rectangles drawn go up to the texture, which is copied one to one.
class TextureCanvas : public Canvas {
 public:
  explicit TextureCanvas(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~TextureCanvas() override {
    Drop();
    SDL_DestroyRenderer(renderer_);
  }

  SDL_Surface* Prepare() override {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return nullptr;
    if (pixels_ == nullptr || pixels_->w != w || pixels_->h != h) {
      Drop();
      pixels_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_XRGB8888);
      // Static: a streaming texture would keep a second copy of every pixel in SDL.
      texture_ =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
      if (pixels_ == nullptr || texture_ == nullptr) {
        Drop();
        return nullptr;
      }
    }
    SDL_FillRect(pixels_, nullptr, 0);
    return pixels_;
  }

  void Present(const std::vector<SDL_Rect>& rects, bool all) override {
    if (all) {
      SDL_UpdateTexture(texture_, nullptr, pixels_->pixels, pixels_->pitch);
    } else {
      for (const SDL_Rect& r : rects) {
        const auto* at = static_cast<const std::uint8_t*>(pixels_->pixels) +
                         static_cast<std::ptrdiff_t>(r.y) * pixels_->pitch + r.x * 4;
        SDL_UpdateTexture(texture_, &r, at, pixels_->pitch);
      }
    }
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

 private:
  void Drop() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    SDL_FreeSurface(pixels_);
    texture_ = nullptr;
    pixels_ = nullptr;
  }

  SDL_Renderer* renderer_;
  SDL_Surface* pixels_ = nullptr;
  SDL_Texture* texture_ = nullptr;
};

class SurfaceDisplay : public Display {
 public:
  explicit SurfaceDisplay(std::unique_ptr<Canvas> canvas)
      : canvas_(std::move(canvas)), scaler_(kWidth, kHeight) {}

  const char* Name() const override { return "surface"; }
  void Invalidate() override { full_ = true; }

  bool Show(const Frame& frame, const Frame& shown) override {
    std::vector<Rect> areas;
    if (full_ || shown.serial == 0) {
      if (!Prepare()) return false;
      areas.push_back({0, 0, kWidth, kHeight});
    } else {
      areas = ChangedAreas(shown, frame);
      if (areas.empty()) return false;
    }
    if (full_ || frame.mode != shown.mode || frame.colors != shown.colors) {
      ColourTable(frame, target_->format, colours_);
    }
    if (SDL_MUSTLOCK(target_)) SDL_LockSurface(target_);
    auto* base = static_cast<std::uint8_t*>(target_->pixels) +
                 static_cast<std::ptrdiff_t>(picture_.y) * target_->pitch + picture_.x * 4;
    const std::size_t pitch = static_cast<std::size_t>(target_->pitch) / 4;
    rects_.clear();
    for (const Rect& area : areas) {
      const Rect out = scaler_.Draw(frame.pixels.data(), colours_, area,
                                    reinterpret_cast<std::uint32_t*>(base), pitch);
      if (!out.Empty()) rects_.push_back({out.x + picture_.x, out.y + picture_.y, out.w, out.h});
    }
    if (SDL_MUSTLOCK(target_)) SDL_UnlockSurface(target_);
    canvas_->Present(rects_, full_);
    full_ = false;
    return true;
  }

 private:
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
  std::vector<SDL_Rect> rects_;
  bool full_ = true;
};

}  // namespace

std::unique_ptr<Display> MakeSurfaceDisplay(SDL_Window* window, std::string& error) {
  if (std::string_view(SDL_GetCurrentVideoDriver()) == "wayland") {
    // No vsync: the window's own clock paces the pictures, and a compositor that stops asking
    // for frames (the window hidden) would otherwise hold the game.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) {
      error = SDL_GetError();
      return nullptr;
    }
    return std::make_unique<SurfaceDisplay>(std::make_unique<TextureCanvas>(renderer));
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_GetWindowSurface(window) == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  return std::make_unique<SurfaceDisplay>(std::make_unique<WindowSurfaceCanvas>(window));
}

}  // namespace host::window
