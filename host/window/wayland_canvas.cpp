#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/window/canvas.h"

namespace host::window {

namespace {

// The compositor may still read a buffer it was given until it releases it; a new picture goes
// into one it has let go of. Two nearly always suffice; the third covers a slow compositor.
constexpr int kBuffers = 3;

struct ShmBuffer {
  wl_buffer* buffer = nullptr;
  std::uint8_t* pixels = nullptr;
  std::size_t bytes = 0;
  bool busy = false;
  // What the picture gained since this buffer last got it, still to be copied in.
  std::vector<SDL_Rect> stale;
};

class WaylandCanvas : public Canvas {
 public:
  WaylandCanvas(SDL_Window* window, wl_display* display, wl_surface* surface)
      : window_(window), display_(display), surface_(surface) {}
  ~WaylandCanvas() override {
    Drop();
    if (shm_ != nullptr) wl_shm_destroy(shm_);
    if (queue_ != nullptr) wl_event_queue_destroy(queue_);
  }

  // The compositor's wl_shm, on a queue of this canvas's own, so that its events never run
  // inside SDL's dispatch nor SDL's inside this one's.
  bool Init() {
    queue_ = wl_display_create_queue(display_);
    if (queue_ == nullptr) return false;
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    if (wrapped == nullptr) return false;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
    wl_registry* registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    static const wl_registry_listener kListener = {
        [](void* data, wl_registry* from, std::uint32_t name, const char* interface,
           std::uint32_t) {
          auto* self = static_cast<WaylandCanvas*>(data);
          if (self->shm_ == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0) {
            self->shm_ = static_cast<wl_shm*>(wl_registry_bind(from, name, &wl_shm_interface, 1));
          }
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };
    wl_registry_add_listener(registry, &kListener, this);
    const bool answered = wl_display_roundtrip_queue(display_, queue_) >= 0;
    wl_registry_destroy(registry);
    return answered && shm_ != nullptr;
  }

  SDL_Surface* Prepare() override {
    int w = 0, h = 0, points = 0, ignored = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    SDL_GetWindowSize(window_, &points, &ignored);
    if (w <= 0 || h <= 0 || points <= 0) return nullptr;
    if (picture_ == nullptr || picture_->w != w || picture_->h != h) {
      Drop();
      // With an alpha channel, always opaque: weston's pixman renderer showed XRGB8888 from
      // this surface as white.
      picture_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (picture_ == nullptr) return nullptr;
      for (ShmBuffer& b : buffers_) {
        if (!Allocate(b, w, h)) {
          Drop();
          return nullptr;
        }
      }
    }
    // A whole number of pixels to a point, or the compositor would refuse the buffer.
    scale_ = w % points == 0 && h % (w / points) == 0 ? w / points : 1;
    SDL_FillRect(picture_, nullptr, SDL_MapRGB(picture_->format, 0, 0, 0));
    return picture_;
  }

  void Present(const std::vector<SDL_Rect>& rects, bool all) override {
    if (picture_ == nullptr) return;
    wl_display_dispatch_queue_pending(display_, queue_);
    const SDL_Rect whole{0, 0, picture_->w, picture_->h};
    for (ShmBuffer& b : buffers_) {
      if (all) {
        b.stale.assign(1, whole);
      } else {
        b.stale.insert(b.stale.end(), rects.begin(), rects.end());
      }
    }
    if (all) {
      unshown_.assign(1, whole);
    } else {
      unshown_.insert(unshown_.end(), rects.begin(), rects.end());
    }
    auto free =
        std::find_if(buffers_.begin(), buffers_.end(), [](const ShmBuffer& b) { return !b.busy; });
    // All still with the compositor: what changed waits for the next picture.
    if (free == buffers_.end()) return;
    for (const SDL_Rect& r : free->stale) Copy(*free, r);
    free->stale.clear();
    free->busy = true;
    const std::uint32_t version = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_));
    if (version >= 3) wl_surface_set_buffer_scale(surface_, scale_);
    wl_surface_attach(surface_, free->buffer, 0, 0);
    for (const SDL_Rect& r : unshown_) {
      if (version >= 4) {
        wl_surface_damage_buffer(surface_, r.x, r.y, r.w, r.h);
      } else {
        wl_surface_damage(surface_, r.x / scale_, r.y / scale_, r.w / scale_ + 1, r.h / scale_ + 1);
      }
    }
    unshown_.clear();
    wl_surface_commit(surface_);
    wl_display_flush(display_);
  }

 private:
  bool Allocate(ShmBuffer& b, int w, int h) {
    const int stride = w * 4;
    b.bytes = static_cast<std::size_t>(stride) * h;
    const int fd = memfd_create("bounce-picture", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, static_cast<off_t>(b.bytes)) != 0) {
      close(fd);
      return false;
    }
    void* mapped = mmap(nullptr, b.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
      close(fd);
      return false;
    }
    b.pixels = static_cast<std::uint8_t*>(mapped);
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(b.bytes));
    close(fd);
    b.buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    if (b.buffer == nullptr) return false;
    static const wl_buffer_listener kReleased = {
        [](void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy = false; },
    };
    wl_buffer_add_listener(b.buffer, &kReleased, &b);
    b.busy = false;
    b.stale.clear();
    return true;
  }

  void Copy(ShmBuffer& b, const SDL_Rect& r) {
    const int pitch = picture_->pitch;
    const auto* from = static_cast<const std::uint8_t*>(picture_->pixels);
    for (int y = r.y; y < r.y + r.h; ++y) {
      const std::size_t at =
          static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(r.x) * 4;
      std::memcpy(b.pixels + at, from + at, static_cast<std::size_t>(r.w) * 4);
    }
  }

  void Drop() {
    for (ShmBuffer& b : buffers_) {
      if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
      if (b.pixels != nullptr) munmap(b.pixels, b.bytes);
      b = ShmBuffer{};
    }
    SDL_FreeSurface(picture_);
    picture_ = nullptr;
  }

  SDL_Window* window_;
  wl_display* display_;
  wl_surface* surface_;
  wl_event_queue* queue_ = nullptr;
  wl_shm* shm_ = nullptr;
  // The whole picture as it should be on the screen; the buffers are brought up to it.
  SDL_Surface* picture_ = nullptr;
  std::vector<ShmBuffer> buffers_ = std::vector<ShmBuffer>(kBuffers);
  // What changed since the last buffer went to the compositor: its damage.
  std::vector<SDL_Rect> unshown_;
  int scale_ = 1;
};

}  // namespace

std::unique_ptr<Canvas> MakeWaylandCanvas(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) {
    return nullptr;
  }
  auto canvas = std::make_unique<WaylandCanvas>(window, info.info.wl.display, info.info.wl.surface);
  if (!canvas->Init()) return nullptr;
  return canvas;
}

}  // namespace host::window
