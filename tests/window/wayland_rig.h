#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "window/window_rig.h"

// Test rig for the window on Wayland: Debian's weston with its pixman renderer, in a private
// runtime directory, read back through its own screenshot protocol.
namespace wayland_rig {

struct WestonSetup {
  // The output in logical pixels; the screenshot has scale times as many.
  int width = 800;
  int height = 600;
  int scale = 1;
  // The headless backend has neither input devices nor a seat. Otherwise weston runs nested in
  // a private Xvfb, whose keyboard (driven with xdotool) is the compositor's seat.
  bool headless = false;
  // An X server for X11 clients, started by weston at the first one that connects.
  bool xwayland = false;
};

class Weston {
 public:
  explicit Weston(const WestonSetup& setup);
  ~Weston();
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  // What a client needs to reach this compositor and nothing else: no DISPLAY.
  std::map<std::string, std::string> ClientEnv() const;
  // The whole output in real pixels, as weston composed it.
  window_rig::Image Screenshot();
  // Keys into the nested X server's window (where the pointer rests at the top left corner), which
  // weston hands to the focused client.
  int Xdotool(const std::vector<std::string>& args);
  // Xwayland's display name, once weston has said it (xwayland only).
  std::string XwaylandDisplay(std::chrono::milliseconds timeout);
  // The compositor dies at once, with no goodbye to its clients.
  void Kill();

 private:
  std::unique_ptr<window_rig::XServer> x_;
  window_rig::TempDir dir_;
  std::string socket_ = "wayland-bounce";
  std::unique_ptr<window_rig::Child> weston_;
  std::string error_;
};

}  // namespace wayland_rig
