#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

// Test rig for the real window: a private X server, the bounce executable as a child process,
// and the X calls a player's desktop would make (focus, close button, resize, a look at the
// window's pixels). Every wait has a time-out; every process started is ended.
namespace window_rig {

using Clock = std::chrono::steady_clock;

using TempDir = test_support::TempDir;

// A child process with its standard output and error in files.
class Child : public test_support::Process {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
        const std::string& outFile, const std::string& errFile, const std::string& cwd = "")
      : Process(
            {.argv = argv, .env = env, .cwd = cwd, .stdoutPath = outFile, .stderrPath = errFile}) {}
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* At(int x, int y) const {
    return &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
  }
};

struct Geometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Geometry&) const = default;
};
void PrintTo(const Geometry& g, std::ostream* os);

// Xvfb on a free display number, and one client connection to it. There is no window manager.
class XServer {
 public:
  // `screen` as Xvfb's -screen takes it: width x height x depth.
  explicit XServer(const std::string& screen = "1920x1440x24");
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool Ok() const { return display_ != nullptr; }
  const std::string& Error() const { return error_; }
  std::string Name() const { return ":" + std::to_string(number_); }

  // The mapped top-level window titled `title`, or 0 after the time-out.
  unsigned long FindWindow(const std::string& title, std::chrono::milliseconds timeout);
  void Focus(unsigned long window);
  // The window's title, or "" when it has none.
  std::string Title(unsigned long window);
  // What a window manager sends when the player clicks the close button.
  void Close(unsigned long window);
  void Resize(unsigned long window, int width, int height);
  // What another client can do to the window: destroy it, or cut its owner's connection as xkill
  // does.
  void Destroy(unsigned long window);
  void KillClient(unsigned long window);
  std::pair<int, int> Size(unsigned long window);
  // The server goes away, taking every connection with it.
  void End();
  // Listens to what clients ask of the window manager, and gives the fullscreen requests for
  // `window` heard since: 1 to turn it on, 0 to turn it off.
  void WatchRoot();
  std::vector<int> FullscreenRequests(unsigned long window);
  Image Grab(unsigned long window);
  unsigned long Root() const;
  // Where the window is on the screen, as the server has it.
  Geometry Where(unsigned long window);
  // Geometry of the window once it equals `wanted`, or as it was at the time-out.
  Geometry WaitForGeometry(unsigned long window, const Geometry& wanted,
                           std::chrono::milliseconds timeout);
  // Sets up the root window's properties as a window manager that makes windows fullscreen
  // would, and never answers a request: the manager that has hung.
  void PretendWindowManager();
  // The part of the screen that a window manager's panels leave to windows (_NET_WORKAREA).
  void SetWorkArea(const Geometry& area);
  // The smallest size the window asks a window manager to keep (WM_NORMAL_HINTS).
  std::pair<int, int> MinimumSize(unsigned long window);
  // xdotool with the given arguments against this server; gives its exit status.
  int Xdotool(const std::vector<std::string>& args);

 private:
  std::unique_ptr<test_support::Process> xvfb_;
  int number_ = -1;
  void* display_ = nullptr;
  std::string error_;
};

// A home of the test's own in `dir`, with a settings file already there: the player's own is
// never read or written, and no first start's hint lies over the picture.
void UsePrivateHome(std::map<std::string, std::string>& env, const std::filesystem::path& dir);

// The bounce executable with a window on `server`, sound into a file through SDL's disk driver
// unless muted, in a home of its own beside the sound file.
std::map<std::string, std::string> WindowEnv(const XServer& server, const std::string& audioFile);
// Switches `env` to the renderer path. Under the leak checker the GL driver is also preloaded:
// Mesa unloads it when the display closes, before the check at exit, which then finds the
// driver's own allocations with no module left to name them or hold them.
void UseRenderer(std::map<std::string, std::string>& env);
// The same preload alone: SDL's Wayland driver loads the GL driver for every window.
void KeepGlDriver(std::map<std::string, std::string>& env);

// 320 x 200 from a window that shows each pixel as a whole block of bw x bh: gives false if any
// block is not one colour.
bool Unscale(const Image& window, int bw, int bh, Image& picture);

// The headless screenshots of one run at the retrace starts of frames [first, last].
std::vector<Image> HeadlessFrames(const TempDir& dir, std::uint64_t first, std::uint64_t last,
                                  const std::vector<std::string>& extraArgs);

Image ReadPngImage(const std::string& path);

// The rows of the picture that the paddle moves in.
std::vector<std::uint8_t> Band(const Image& picture);

// The codes of a --record-keys file, in order.
std::vector<int> RecordedCodes(const std::string& text);

// What every way of ending a run early must leave in `dir`: a sound.wav whose sizes are those of
// the file, and a trace.jsonl of whole lines.
void ExpectCompleteOutputs(const TempDir& dir);

// Looks at `condition` every 20 ms until it holds, at most `timeout`.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace window_rig
