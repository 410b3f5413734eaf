/*
 * Draws frames through an accelerated SDL renderer. MakeRendererDisplay creates the renderer,
 * hands it to a RendererDisplay and runs Init, which has to succeed before Show. Show turns the
 * frame's byte pixels into colours and uploads just the areas that differ from `shown` into
 * source_, which lasts between calls; `shown` must therefore be the picture source_ holds. It then
 * redraws the window in layers: black, the picture scaled by way of sharp_, and the overlay's
 * bands.
 */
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
    // SDL_DestroyRenderer also frees the renderer's textures, so they have to go first.
    for (SDL_Texture* t : bandTextures_) SDL_DestroyTexture(t);
    if (sharp_ != nullptr) SDL_DestroyTexture(sharp_);
    if (source_ != nullptr) SDL_DestroyTexture(source_);
    if (format_ != nullptr) SDL_FreeFormat(format_);
    SDL_DestroyRenderer(renderer_);
  }

  const char* Name() const override { return "renderer"; }
  // Forces a redraw, not an upload: source_ still holds the last picture.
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

  bool Show(const Frame& frame, const Frame& shown, const Overlay& overlay) override {
    std::vector<Rect> areas;
    const bool overlayChanged = overlay.Version() != overlayVersion_;
    // With serial 0 there is no earlier picture to compare with, so source_ is filled whole.
    if (shown.serial == 0) {
      areas.push_back({0, 0, kWidth, kHeight});
    } else {
      areas = ChangedAreas(shown, frame);
      if (areas.empty() && !full_ && !overlayChanged) return false;
    }
    ColourTable(frame, format_, colours_);
    for (const Rect& a : areas) {
      const SDL_Rect r{a.x, a.y, a.w, a.h};
      void* pixels = nullptr;
      int pitch = 0;
      // Locked memory is write-only and need not hold the old pixels, so the loop below writes the
      // whole rectangle. The memory starts at the rectangle's own corner: for an area at x 8, y 2,
      // row 1 is written from byte `pitch` on and read from pixel 3 * kWidth + 8.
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
    // What the back buffer holds after a present is undefined, so the whole window is drawn again
    // even when few pixels changed.
    SDL_RenderClear(renderer_);
    if (!fit.Empty()) {
      // Nearest to the largest whole multiple, then smooth to the window: the same sharp
      // scaling as the surface path, done by the card.
      const int nx = std::max(1, fit.w / kWidth);
      const int ny = std::max(1, fit.h / kHeight);
      if (SDL_RenderTargetSupported(renderer_) && EnsureSharp(nx * kWidth, ny * kHeight)) {
        SDL_SetRenderTarget(renderer_, sharp_);
        SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
        // Back to the window, or the next copy would draw sharp_ onto itself.
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, sharp_, nullptr, &out);
      } else {
        SDL_RenderCopy(renderer_, source_, nullptr, &out);
      }
      DrawOverlay(overlay, fit);
    }
    SDL_RenderPresent(renderer_);
    full_ = false;
    return true;
  }

 private:
  // The overlay's bands, each a texture of its own laid over the picture with its alpha; made
  // again only when the overlay or the picture's size changed.
  void DrawOverlay(const Overlay& overlay, const Rect& fit) {
    if (overlay.Version() != overlayVersion_ || overlayW_ != fit.w || overlayH_ != fit.h) {
      for (SDL_Texture* t : bandTextures_) SDL_DestroyTexture(t);
      bandTextures_.clear();
      bands_ = overlay.Render(fit.w, fit.h);
      for (const Overlay::Band& band : bands_) {
        SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STATIC, fit.w, band.height);
        if (t != nullptr) {
          SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
          SDL_UpdateTexture(t, nullptr, band.argb.data(), fit.w * 4);
        }
        // A failed texture keeps its place as null, so that index i means the same band in both
        // vectors.
        bandTextures_.push_back(t);
      }
      overlayVersion_ = overlay.Version();
      overlayW_ = fit.w;
      overlayH_ = fit.h;
    }
    for (std::size_t i = 0; i < bands_.size(); ++i) {
      if (bandTextures_[i] == nullptr) continue;
      const SDL_Rect to{fit.x, fit.y + bands_[i].y, fit.w, bands_[i].height};
      SDL_RenderCopy(renderer_, bandTextures_[i], nullptr, &to);
    }
  }

  bool EnsureSharp(int w, int h) {
    if (sharp_ != nullptr && sharpW_ == w && sharpH_ == h) return true;
    if (sharp_ != nullptr) SDL_DestroyTexture(sharp_);
    sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    // sharp_ is null now, so the next call tries again and Show copies source_ directly meanwhile.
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
  std::vector<Overlay::Band> bands_;
  std::vector<SDL_Texture*> bandTextures_;
  std::uint64_t overlayVersion_ = 0;
  int overlayW_ = 0;
  int overlayH_ = 0;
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
  // The display owns the renderer already, so its destructor frees it here.
  if (!display->Init(error)) return nullptr;
  return display;
}

}  // namespace host::window
