#include "host/window/video_driver.h"

#include <SDL_hints.h>
#include <wayland-client.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace host::window {

namespace {

enum class Compositor { kUnreachable, kNoSeat, kReady };

// libwayland writes its own lines to standard error (a missing XDG_RUNTIME_DIR, for one); what
// went wrong is bounce's to say.
void Quiet(const char*, va_list) {}

// A compositor with no seat has no keyboard or pointer to give a window, and SDL's Wayland driver
// dereferences the seat it takes for granted as it starts: it would die of a segmentation fault
// (weston's headless backend is such a compositor).
Compositor LookAtCompositor() {
  wl_log_set_handler_client(Quiet);
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return Compositor::kUnreachable;
  bool seat = false;
  static const wl_registry_listener kListener = {
      [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
        if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
      },
      [](void*, wl_registry*, std::uint32_t) {},
  };
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, &seat);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered) return Compositor::kUnreachable;
  return seat ? Compositor::kReady : Compositor::kNoSeat;
}

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

bool ChooseVideoDriver(std::string& error) {
  const char* forced = std::getenv("SDL_VIDEODRIVER");
  const bool x11 = Named("DISPLAY");
  const bool wayland = Named("WAYLAND_DISPLAY");
  const bool forcedWayland = forced != nullptr && std::strcmp(forced, "wayland") == 0;
  if (forced != nullptr && !forcedWayland) return true;
  if (wayland || forcedWayland) {
    switch (LookAtCompositor()) {
      case Compositor::kReady:
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
        return true;
      case Compositor::kNoSeat:
        if (x11 && !forcedWayland) break;
        error =
            "the Wayland compositor has no seat, so no keyboard could reach a window; "
            "use --headless to run without one";
        return false;
      case Compositor::kUnreachable:
        if (x11 && !forcedWayland) break;
        error =
            "no display to open a window on (cannot reach the Wayland compositor named by "
            "WAYLAND_DISPLAY); use --headless to run without one";
        return false;
    }
  }
  if (x11) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  return true;
}

}  // namespace host::window
