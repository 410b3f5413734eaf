/*
 * Runs a private weston compositor for a test, and gives the test its client environment, its
 * screenshots and its keyboard. The constructor writes the configuration, starts the nested X
 * server if one is needed, starts weston and waits until a client gets an answer. A failed step is
 * kept as error text, so a test has to check Ok() before it uses the rest. Keys and pointer moves
 * go through the nested X server, which the headless setup does not have.
 */
#include "window/wayland_rig.h"

#include <signal.h>
#include <sys/stat.h>
#include <wayland-client.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace wayland_rig {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Whether a client can connect and get an answer: weston listens before its shell is up.
bool Answers(const std::string& runtimeDir, const std::string& socket) {
  // libwayland takes an absolute path as it stands, so the XDG_RUNTIME_DIR of the test process
  // itself plays no part.
  const std::string path = runtimeDir + "/" + socket;
  if (!fs::exists(path)) return false;
  wl_display* display = wl_display_connect(path.c_str());
  if (display == nullptr) return false;
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_display_disconnect(display);
  return answered;
}

}  // namespace

Weston::Weston(const WestonSetup& setup) {
  // weston insists on a runtime directory that only its user may enter.
  chmod(dir_.Dir().c_str(), 0700);
  // No panel, and a background no picture shows, so that the window's place can be told.
  std::ofstream(dir_.Path("weston.ini")) << "[core]\nidle-time=0\n"
                                         << "[shell]\npanel-position=none\n"
                                         << "background-color=0xffff00ff\n"
                                         << "animation=none\nclose-animation=none\n"
                                         << "startup-animation=none\nfocus-animation=none\n";
  // Without --debug, weston refuses screenshots to an ordinary client such as the one Screenshot()
  // starts.
  std::vector<std::string> argv = {"weston",
                                   "--socket=" + socket_,
                                   "--config=" + dir_.Path("weston.ini"),
                                   "--use-pixman",
                                   "--debug",
                                   "--width=" + std::to_string(setup.width),
                                   "--height=" + std::to_string(setup.height),
                                   "--scale=" + std::to_string(setup.scale)};
  // Both display names are blanked so that weston does not open inside the session running the
  // tests; DISPLAY is filled in below with the private server's name.
  std::map<std::string, std::string> env = {
      {"XDG_RUNTIME_DIR", dir_.Dir().string()}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}};
  if (setup.headless) {
    argv.push_back("--backend=headless-backend.so");
  } else {
    x_ = std::make_unique<window_rig::XServer>();
    // Returning here leaves weston_ null, which is why the destructor and Kill() test it first.
    if (!x_->Ok()) {
      error_ = x_->Error();
      return;
    }
    argv.push_back("--backend=x11-backend.so");
    env["DISPLAY"] = x_->Name();
  }
  if (setup.xwayland) argv.push_back("--xwayland");
  try {
    weston_ = std::make_unique<window_rig::Child>(argv, env, dir_.Path("weston.out"),
                                                  dir_.Path("weston.log"), dir_.Dir().string());
  } catch (const std::exception& e) {
    error_ = std::string(e.what()) + " (scripts/install-deps.sh window-test installs weston)";
    return;
  }
  // The wait also ends when weston exits, so a failed start is reported at once and not after 20
  // s. The second Running() tells that case from an answer.
  if (!window_rig::WaitFor([&] { return !weston_->Running() || Answers(dir_.Dir(), socket_); },
                           20s) ||
      !weston_->Running()) {
    error_ = "weston did not start: " + dir_.Read("weston.log");
    return;
  }
  if (x_) {
    // Xvfb has no window manager to give weston's window the keyboard.
    // (Found by its class: weston gives its title only as _NET_WM_NAME.)
    if (x_->Xdotool({"search", "--sync", "--classname", "weston", "windowfocus"}) != 0) {
      error_ = "weston's window did not appear";
    }
    // weston always draws a pointer: it is kept at the output's top left corner.
    x_->Xdotool({"mousemove", "2", "2"});
  }
}

// Runs before the members go, so weston can shut down while its runtime directory and X server
// still exist. After Kill() there is nothing left to stop.
Weston::~Weston() {
  if (weston_ && weston_->Running()) {
    weston_->Signal(SIGTERM);
    weston_->Wait(5s);
  }
}

// Builds a fresh map on each call, so a test may change its copy, for example to put in Xwayland's
// display name.
std::map<std::string, std::string> Weston::ClientEnv() const {
  return {{"XDG_RUNTIME_DIR", dir_.Dir().string()},
          {"WAYLAND_DISPLAY", socket_},
          {"DISPLAY", ""},
          {"SDL_VIDEODRIVER", ""}};
}

window_rig::Image Weston::Screenshot() {
  const fs::path shots = dir_.Dir() / "shots";
  // The picture is found below by its extension alone, so one left from an earlier call could be
  // returned in place of the new one.
  fs::remove_all(shots);
  fs::create_directory(shots);
  auto env = ClientEnv();
  window_rig::Child shooter({"weston-screenshooter"}, env, dir_.Path("shooter.out"),
                            dir_.Path("shooter.err"), shots.string());
  if (shooter.Wait(20s) != 0) {
    std::fprintf(stderr, "screenshooter: %s\n", dir_.Read("shooter.err").c_str());
    return {};
  }
  for (const auto& entry : fs::directory_iterator(shots)) {
    if (entry.path().extension() == ".png") return window_rig::ReadPngImage(entry.path());
  }
  return {};
}

// Without a nested X server the answer is -1, so a test that expects 0 fails instead of going on
// as if the key had been sent.
int Weston::Xdotool(const std::vector<std::string>& args) { return x_ ? x_->Xdotool(args) : -1; }

std::string Weston::XwaylandDisplay(std::chrono::milliseconds timeout) {
  static const std::regex kListening("xserver listening on display (:[0-9]+)");
  std::smatch found;
  // The match holds iterators into this string, so the log must outlive the lambda that reads it.
  // Each poll replaces the text and searches again at once; after a timeout the last search has
  // left the match empty, and the result is an empty string. A line ending in "display :1" gives
  // ":1".
  std::string log;
  window_rig::WaitFor(
      [&] {
        log = dir_.Read("weston.log");
        return std::regex_search(log, found, kListening);
      },
      timeout);
  return found.empty() ? "" : found[1].str();
}

// SIGKILL cannot be caught, so weston gets no chance to close its connections in order. Waiting
// afterwards lets the test go on once the process has ended, or after 5 s.
void Weston::Kill() {
  if (weston_) {
    weston_->Signal(SIGKILL);
    weston_->Wait(5s);
  }
}

}  // namespace wayland_rig
