#include <algorithm>
#include <vector>

#include "host/core/frame_diff.h"
#include "host/core/picture_scaler.h"
#include "host/window/display_parts.h"

namespace host::window {

namespace {

constexpr int kWidth = kFrameWidth;
constexpr int kHeight = kFrameHeight;

class RendererDisplay : public Display {
 public:
  explicit RendererDisplay(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~RendererDisplay() override {
    if (sharp_ != nullptr) SDL_DestroyTexture(sharp_);
    if (source_ != nullptr) SDL_DestroyTexture(source_);
    if (format_ != nullptr) SDL_FreeFormat(format_);
    SDL_DestroyRenderer(renderer_);
  }

  const char* Name() const override { return "renderer"; }
  void Invalidate() override { full_ = true; }

  bool Init(std::string& error) {
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                kWidth, kHeight);
    if (source_ == nullptr) {
      error = SDL_GetError();
      return false;
    }
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    format_ = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    return format_ != nullptr;
  }

  bool Show(const Frame& frame, const Frame& shown) override {
    std::vector<Rect> areas;
    if (shown.serial == 0) {
      areas.push_back({0, 0, kWidth, kHeight});
    } else {
      areas = ChangedAreas(shown, frame);
      if (areas.empty() && !full_) return false;
    }
    ColourTable(frame, format_, colours_);
    for (const Rect& a : areas) {
      const SDL_Rect r{a.x, a.y, a.w, a.h};
      void* pixels = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(source_, &r, &pixels, &pitch) != 0) continue;
      for (int y = 0; y < a.h; ++y) {
        auto* dst =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
        const std::uint8_t* src = frame.pixels.data() + (a.y + y) * kWidth + a.x;
        for (int x = 0; x < a.w; ++x) dst[x] = colours_[src[x]];
      }
      SDL_UnlockTexture(source_);
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const Rect fit = FitPicture(w, h);
    const SDL_Rect out{fit.x, fit.y, fit.w, fit.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (!fit.Empty()) {
      // Nearest to the largest whole multiple, then smooth to the window: the same sharp
      // scaling as the surface path, done by the card.
      const int nx = std::max(1, fit.w / kWidth);
      const int ny = std::max(1, fit.h / kHeight);
      if (SDL_RenderTargetSupported(renderer_) && EnsureSharp(nx * kWidth, ny * kHeight)) {
        SDL_SetRenderTarget(renderer_, sharp_);
        SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, sharp_, nullptr, &out);
      } else {
        SDL_RenderCopy(renderer_, source_, nullptr, &out);
      }
    }
    SDL_RenderPresent(renderer_);
    full_ = false;
    return true;
  }

 private:
  bool EnsureSharp(int w, int h) {
    if (sharp_ != nullptr && sharpW_ == w && sharpH_ == h) return true;
    if (sharp_ != nullptr) SDL_DestroyTexture(sharp_);
    sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (sharp_ == nullptr) return false;
    SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
    sharpW_ = w;
    sharpH_ = h;
    return true;
  }

  SDL_Renderer* renderer_;
  SDL_Texture* source_ = nullptr;
  SDL_Texture* sharp_ = nullptr;
  int sharpW_ = 0;
  int sharpH_ = 0;
  SDL_PixelFormat* format_ = nullptr;
  std::uint32_t colours_[256] = {};
  bool full_ = true;
};

}  // namespace

std::unique_ptr<Display> MakeRendererDisplay(SDL_Window* window, std::string& error) {
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  auto display = std::make_unique<RendererDisplay>(renderer);
  if (!display->Init(error)) return nullptr;
  return display;
}

}  // namespace host::window
