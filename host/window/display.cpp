#include "host/window/display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/core/frame.h"
#include "host/core/frame_diff.h"
#include "host/core/picture_scaler.h"

namespace host::window {

namespace {

constexpr int kWidth = kFrameWidth;
constexpr int kHeight = kFrameHeight;

// What OpenGL runs on, asked in this process.
bool SoftwareGlHere() {
  SDL_Window* probe =
      SDL_CreateWindow("bounce", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (probe == nullptr) return true;
  bool software = true;
  if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
    if (name != nullptr) {
      const std::string_view renderer(reinterpret_cast<const char*>(name));
      software = false;
      for (std::string_view soft : {"llvmpipe", "softpipe", "Software", "swrast", "SWR"}) {
        if (renderer.find(soft) != std::string_view::npos) software = true;
      }
    }
    SDL_GL_DeleteContext(context);
  }
  SDL_DestroyWindow(probe);
  return software;
}

// Once a GL context has been made, the driver stays mapped for the rest of the process: Mesa's
// cannot be unloaded, and the one that runs on the processor brings LLVM, about 58 MB. So a child
// process with a display connection of its own asks, and ends. Anything but a clear answer in
// time means the processor path, which works everywhere.
bool SoftwareGl() {
  constexpr int kProbeMillis = 10000;
  int answerPipe[2];
  if (pipe2(answerPipe, O_CLOEXEC) != 0) return true;
  const pid_t child = fork();
  if (child == 0) {
    close(answerPipe[0]);
    const char answer = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && !SoftwareGlHere() ? 'h' : 's';
    ssize_t written;
    do {
      written = write(answerPipe[1], &answer, 1);
    } while (written < 0 && errno == EINTR);
    // Nothing of the parent's may run here: no exit handlers, no buffered output.
    _exit(0);
  }
  close(answerPipe[1]);
  char answer = 's';
  if (child > 0) {
    pollfd ready{answerPipe[0], POLLIN, 0};
    int polled;
    do {
      polled = poll(&ready, 1, kProbeMillis);
    } while (polled < 0 && errno == EINTR);
    if (polled <= 0 || read(answerPipe[0], &answer, 1) != 1) {
      answer = 's';
      kill(child, SIGKILL);
    }
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  close(answerPipe[0]);
  return answer != 'h';
}

// 32-bit pixels for the 256 colour registers, black outside mode 13h as on the monitor.
void ColourTable(const Frame& frame, const SDL_PixelFormat* format, std::uint32_t* table) {
  const RgbColors shown = frame.ShownColors();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    table[i] = SDL_MapRGB(format, shown[i][0], shown[i][1], shown[i][2]);
  }
}

class SurfaceDisplay : public Display {
 public:
  explicit SurfaceDisplay(SDL_Window* window) : window_(window), scaler_(kWidth, kHeight) {}
  ~SurfaceDisplay() override { SDL_FreeSurface(staging_); }

  const char* Name() const override { return "surface"; }
  void Invalidate() override { full_ = true; }

  bool Show(const Frame& frame) override {
    std::vector<Rect> areas;
    if (full_ || shown_.serial == 0) {
      if (!Prepare()) return false;
      areas.push_back({0, 0, kWidth, kHeight});
    } else {
      areas = ChangedAreas(shown_, frame);
      if (areas.empty()) return false;
    }
    if (full_ || frame.mode != shown_.mode || frame.colors != shown_.colors) {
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
    if (staging_ != nullptr) {
      for (const SDL_Rect& r : rects_) {
        SDL_Rect dst = r;
        SDL_BlitSurface(staging_, &r, surface_, &dst);
      }
    }
    if (full_) {
      SDL_UpdateWindowSurface(window_);
    } else {
      SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    }
    full_ = false;
    shown_ = frame;
    return true;
  }

 private:
  bool Prepare() {
    surface_ = SDL_GetWindowSurface(window_);
    if (surface_ == nullptr) return false;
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
      if (staging_ == nullptr) return false;
      SDL_FillRect(staging_, nullptr, 0);
    }
    target_ = staging_ != nullptr ? staging_ : surface_;
    picture_ = FitPicture(surface_->w, surface_->h);
    scaler_.SetOutput(picture_.w, picture_.h);
    return true;
  }

  static bool ByteMask(std::uint32_t mask) {
    return mask == 0xFFu || mask == 0xFF00u || mask == 0xFF0000u || mask == 0xFF000000u;
  }

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;
  SDL_Surface* staging_ = nullptr;
  SDL_Surface* target_ = nullptr;
  PictureScaler scaler_;
  Rect picture_;
  std::uint32_t colours_[256] = {};
  std::vector<SDL_Rect> rects_;
  Frame shown_;
  bool full_ = true;
};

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

  bool Show(const Frame& frame) override {
    std::vector<Rect> areas;
    if (shown_.serial == 0) {
      areas.push_back({0, 0, kWidth, kHeight});
    } else {
      areas = ChangedAreas(shown_, frame);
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
    shown_ = frame;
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
  Frame shown_;
  bool full_ = true;
};

}  // namespace

DisplayPath ChooseDisplayPath() {
  if (const char* forced = std::getenv("BOUNCE_DISPLAY")) {
    if (std::strcmp(forced, "surface") == 0) return DisplayPath::kSurface;
    if (std::strcmp(forced, "renderer") == 0) return DisplayPath::kRenderer;
  }
  return SoftwareGl() ? DisplayPath::kSurface : DisplayPath::kRenderer;
}

std::unique_ptr<Display> MakeDisplay(SDL_Window* window, DisplayPath path, std::string& error) {
  if (path == DisplayPath::kRenderer) {
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer != nullptr) {
      auto display = std::make_unique<RendererDisplay>(renderer);
      if (display->Init(error)) return display;
    }
  }
  // The window's own framebuffer, not one that SDL would emulate with a renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_GetWindowSurface(window) == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  return std::make_unique<SurfaceDisplay>(window);
}

}  // namespace host::window
