#include "host/window/display_watch.h"

#include <SDL_hints.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>
#include <wayland-client.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/session/report.h"

namespace host::window {

namespace {

std::atomic<bool> g_lost{false};
std::atomic<bool> g_watchingWindow{false};
std::atomic<unsigned long> g_window{0};
std::atomic<bool> g_otherErrorTold{false};
std::atomic<wl_display*> g_wayland{nullptr};

void Lost(const char* why) {
  if (!g_lost.exchange(true)) Complain(std::string("the display went away (") + why + ")");
}

int OnIoError(Display*) {
  Lost("the connection to the X server was lost");
  // Before the window exists Xlib would still end the process when this returns, and nothing
  // of the run has been written but the outputs' beginnings, which are whole.
  if (!g_watchingWindow) ::_exit(kStatusDisplayGone);
  return 0;
}

// Returning is what lets the program go on: Xlib then fails every call on the display.
void OnIoErrorExit(Display*, void*) {}

int OnError(Display* display, XErrorEvent* error) {
  const bool ours = error->resourceid != 0 && error->resourceid == g_window;
  if (ours && (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    Lost("the window was destroyed");
  } else if (!g_otherErrorTold.exchange(true)) {
    char text[128];
    XGetErrorText(display, error->error_code, text, sizeof text);
    Complain(std::string("X error: ") + text + " (request " +
             std::to_string(static_cast<int>(error->request_code)) + ")");
  }
  return 0;
}

}  // namespace

void WatchTheDisplay() {
  const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (driver != nullptr && std::string_view(driver) == "wayland") return;
  XSetIOErrorHandler(OnIoError);
  XSetErrorHandler(OnError);
}

void WatchTheWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return;
  if (info.subsystem == SDL_SYSWM_WAYLAND) {
    g_wayland = info.info.wl.display;
    return;
  }
  if (info.subsystem != SDL_SYSWM_X11) return;
  g_window = info.info.x11.window;
  XSetIOErrorExitHandler(info.info.x11.display, OnIoErrorExit, nullptr);
  g_watchingWindow = true;
}

bool DisplayLost() {
  // A read that found the socket closed, or any fatal error, stays on the connection.
  if (wl_display* wayland = g_wayland; wayland != nullptr && wl_display_get_error(wayland) != 0) {
    Lost("the connection to the Wayland compositor was lost");
  }
  return g_lost;
}

}  // namespace host::window
