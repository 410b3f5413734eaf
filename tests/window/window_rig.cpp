/*
 * Runs a test against a private X server and compares what the window shows with what a headless
 * run draws. An XServer starts Xvfb, learns its display number through a pipe and holds one client
 * connection, which the window calls share, so Ok() must hold before they are used. WindowEnv
 * builds the environment for a child on that server, and FindWindow then gives the id that the
 * other calls take. Grab copies the window's pixels, Unscale reduces them to 320 x 200, and
 * HeadlessFrames supplies reference pictures in the same Image form. X errors are swallowed, so
 * failures show up as zeros, empty images or time-outs.
 */
#include "window/window_rig.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "host/session/image_files.h"
#include "platform/hardware/crt_timing.h"

namespace window_rig {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The header keeps the connection as a void* so that tests can include it without Xlib's macros;
// the cast back is done here.
Display* Dpy(void* d) { return static_cast<Display*>(d); }

// Appends to `line` up to a newline, which is dropped. False means time-out, end of file or a read
// error, and `line` may then hold part of the text.
bool ReadLine(int fd, std::string& line, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  char c = 0;
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    // At least 1 ms: a remainder that rounds down to 0 would make the loop spin, and a negative
    // one would make poll wait without limit. A time-out or an interrupted poll goes back to the
    // clock check.
    if (poll(&p, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) continue;
    if (read(fd, &c, 1) != 1) return false;
    if (c == '\n') return true;
    line.push_back(c);
  }
  return false;
}

// A failing X call must fail the test, not end the test process.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Failure does not throw: it leaves display_ null and the reason in error_, so a caller checks
// Ok() first.
XServer::XServer(const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  try {
    // With -displayfd the server picks a free display itself and writes the number and a newline
    // to descriptor 3, here the pipe's write end, once it accepts connections. That avoids both
    // guessing a number and polling for readiness.
    xvfb_ = std::make_unique<test_support::Process>(test_support::Launch{
        .argv = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
        .descriptors = {{3, fds[1]}}});
  } catch (const std::exception&) {
    close(fds[0]);
    close(fds[1]);
    error_ = "cannot start Xvfb (scripts/install-deps.sh window-test installs it)";
    return;
  }
  // The parent's copy of the write end has to go before reading. While it is open, a server that
  // dies early gives no end of file, and ReadLine would sit out the full 15 s.
  close(fds[1]);
  std::string line;
  const bool got = ReadLine(fds[0], line, 15s);
  close(fds[0]);
  if (!got || line.empty()) {
    error_ = "Xvfb did not report its display";
    return;
  }
  number_ = std::atoi(line.c_str());
  // Xlib's default handler exits the process on an error. The handler is process-wide, so it
  // covers every later connection too.
  XSetErrorHandler(IgnoreXError);
  display_ = XOpenDisplay(Name().c_str());
  if (display_ == nullptr) error_ = "cannot connect to Xvfb on " + Name();
}

XServer::~XServer() { End(); }

// The connection is closed while the server still runs, because Xlib ends the process when it
// finds its connection broken. Both members are cleared, so the destructor may follow an explicit
// call, and Ok() is false from then on.
void XServer::End() {
  if (display_ != nullptr) XCloseDisplay(Dpy(display_));
  display_ = nullptr;
  if (xvfb_) {
    xvfb_->Signal(SIGTERM);
    if (!xvfb_->Wait(5s)) xvfb_->Kill();
  }
  xvfb_.reset();
}

// Looks only at direct children of the root, which is enough as no window manager puts frames
// around windows. A window can vanish between the query and the calls on it; they then return 0
// and the search goes on. The child list is Xlib's memory and is freed on both ways out.
unsigned long XServer::FindWindow(const std::string& title, std::chrono::milliseconds timeout) {
  Display* d = Dpy(display_);
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        XWindowAttributes attrs{};
        if (XFetchName(d, children[i], &name) != 0 && name != nullptr) {
          const bool match = title == name;
          XFree(name);
          // A window may have its title before it is mapped, and X refuses focus or a pixel read
          // on one that is not viewable.
          if (match && XGetWindowAttributes(d, children[i], &attrs) != 0 &&
              attrs.map_state == IsViewable) {
            const Window w = children[i];
            XFree(children);
            return w;
          }
        }
      }
      if (children != nullptr) XFree(children);
    }
    std::this_thread::sleep_for(20ms);
  }
  return 0;
}

std::string XServer::Title(unsigned long window) {
  char* name = nullptr;
  if (XFetchName(Dpy(display_), window, &name) == 0 || name == nullptr) return "";
  std::string title = name;
  XFree(name);
  return title;
}

// XSync makes the server handle the request before this returns. If the window is not viewable the
// request fails without a sign.
void XServer::Focus(unsigned long window) {
  XSetInputFocus(Dpy(display_), window, RevertToParent, CurrentTime);
  XSync(Dpy(display_), False);
}

void XServer::Close(unsigned long window) {
  Display* d = Dpy(display_);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  // That client decides what to do, unlike with Destroy and KillClient.
  XSendEvent(d, window, False, NoEventMask, &e);
  XSync(d, False);
}

void XServer::Destroy(unsigned long window) {
  XDestroyWindow(Dpy(display_), window);
  XSync(Dpy(display_), False);
}

void XServer::KillClient(unsigned long window) {
  XKillClient(Dpy(display_), window);
  XSync(Dpy(display_), False);
}

// Gives {0, 0} when the window no longer exists.
std::pair<int, int> XServer::Size(unsigned long window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(Dpy(display_), window, &attributes) == 0) return {0, 0};
  return {attributes.width, attributes.height};
}

// On return the server has handled the request, but the window's owner may not have redrawn yet.
void XServer::Resize(unsigned long window, int width, int height) {
  XResizeWindow(Dpy(display_), window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(Dpy(display_), False);
}

void XServer::WatchRoot() {
  Display* d = Dpy(display_);
  // Requests to a window manager are sent as events to the root window, and this mask is one that
  // several clients may select at once. Call this before the action under test, since earlier
  // requests are not kept.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
}

// Empties the whole event queue, so a request is reported once and those for other windows are
// dropped.
std::vector<int> XServer::FullscreenRequests(unsigned long window) {
  Display* d = Dpy(display_);
  // The round trip brings in events the server has already sent; XPending alone could miss them.
  XSync(d, False);
  const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  const Atom fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  std::vector<int> requests;
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != ClientMessage || e.xclient.window != window || e.xclient.message_type != state)
      continue;
    // One _NET_WM_STATE message can change two states at once, so fullscreen may be in either
    // slot; l[0] holds the action.
    if (static_cast<Atom>(e.xclient.data.l[1]) == fullscreen ||
        static_cast<Atom>(e.xclient.data.l[2]) == fullscreen) {
      requests.push_back(static_cast<int>(e.xclient.data.l[0]));
    }
  }
  return requests;
}

// Gives an empty image when the window is gone or cannot be read, for example when part of it lies
// off the screen.
Image XServer::Grab(unsigned long window) {
  Display* d = Dpy(display_);
  XWindowAttributes attrs{};
  Image img;
  if (XGetWindowAttributes(d, window, &attrs) == 0) return img;
  XImage* x = XGetImage(d, window, 0, 0, static_cast<unsigned>(attrs.width),
                        static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
  if (x == nullptr) return img;
  img.width = attrs.width;
  img.height = attrs.height;
  img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
  // Shifts the channel down by its mask's trailing zeros: with mask 0xFF0000 the shift is 16, and
  // pixel 0x123456 gives 0x12. Keeping eight bits fits the default 24-bit screen.
  auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<std::uint8_t>((pixel >> shift) & 0xFF);
  };
  for (int y = 0; y < img.height; ++y) {
    for (int xx = 0; xx < img.width; ++xx) {
      const unsigned long p = XGetPixel(x, xx, y);
      std::uint8_t* out = &img.rgb[3 * (static_cast<std::size_t>(y) * img.width + xx)];
      out[0] = channel(p, x->red_mask);
      out[1] = channel(p, x->green_mask);
      out[2] = channel(p, x->blue_mask);
    }
  }
  XDestroyImage(x);
  return img;
}

// GoogleTest finds this through Geometry's namespace and so prints a failed comparison as "640 x
// 400 at 0,0" rather than as raw bytes.
void PrintTo(const Geometry& g, std::ostream* os) {
  *os << g.width << " x " << g.height << " at " << g.x << "," << g.y;
}

unsigned long XServer::Root() const { return DefaultRootWindow(Dpy(display_)); }

Geometry XServer::Where(unsigned long window) {
  Display* d = Dpy(display_);
  XWindowAttributes attrs{};
  Window child = 0;
  Geometry g;
  if (XGetWindowAttributes(d, window, &attrs) == 0 ||
      XTranslateCoordinates(d, window, attrs.root, 0, 0, &g.x, &g.y, &child) == 0) {
    return {};
  }
  g.width = attrs.width;
  g.height = attrs.height;
  return g;
}

// Does not report a time-out itself: the caller compares the result with `wanted`, and a mismatch
// then shows the last geometry seen.
Geometry XServer::WaitForGeometry(unsigned long window, const Geometry& wanted,
                                  std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  Geometry g = Where(window);
  while (!(g == wanted) && Clock::now() < end) {
    std::this_thread::sleep_for(20ms);
    g = Where(window);
  }
  return g;
}

void XServer::PretendWindowManager() {
  Display* d = Dpy(display_);
  const Window root = DefaultRootWindow(d);
  const Window check = XCreateSimpleWindow(d, root, -1, -1, 1, 1, 0, 0, 0);
  const Atom supportingCheck = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  // Clients follow the root's property to the check window and expect that window to name itself,
  // which tells a live manager from a stale property. The window belongs to this connection and
  // goes when it closes.
  for (const Window w : {root, check}) {
    XChangeProperty(d, w, supportingCheck, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
  }
  const Atom supported[] = {XInternAtom(d, "_NET_WM_STATE", False),
                            XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False)};
  XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(supported), 2);
  XSync(d, False);
}

void XServer::SetWorkArea(const Geometry& area) {
  Display* d = Dpy(display_);
  // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the int fields
  // are widened first.
  const long values[] = {area.x, area.y, area.width, area.height};
  XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(values), 4);
  XSync(d, False);
}

std::pair<int, int> XServer::MinimumSize(unsigned long window) {
  XSizeHints hints{};
  long supplied = 0;
  // The minimum fields mean something only when the owner set PMinSize; otherwise the answer is
  // {0, 0}.
  if (XGetWMNormalHints(Dpy(display_), window, &hints, &supplied) == 0 ||
      (hints.flags & PMinSize) == 0) {
    return {0, 0};
  }
  return {hints.min_width, hints.min_height};
}

// Gives -1 when there is no exit status within 10 s.
int XServer::Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  Child c(argv, {{"DISPLAY", Name()}}, "/dev/null", "/dev/null");
  return c.Wait(10s).value_or(-1);
}

void UsePrivateHome(std::map<std::string, std::string>& env, const std::filesystem::path& dir) {
  const std::filesystem::path home = dir / "home";
  const std::filesystem::path settings = home / ".config" / "bounce" / "settings.conf";
  std::filesystem::create_directories(settings.parent_path());
  // An existing file is left alone, since opening it would empty it. A test can thus write
  // settings beforehand, or start a second run on those of the first.
  if (!std::filesystem::exists(settings)) std::ofstream(settings) << "";
  env["HOME"] = home.string();
  env["XDG_CONFIG_HOME"] = (home / ".config").string();
}

std::map<std::string, std::string> WindowEnv(const XServer& server, const std::string& audioFile) {
  // The processor path unless a test asks for the renderer (UseRenderer): it is the one chosen
  // under Xvfb.
  std::map<std::string, std::string> env = {
      {"BOUNCE_DISPLAY", "surface"},
      {"DISPLAY", server.Name()},
      {"WAYLAND_DISPLAY", ""},
      {"SDL_VIDEODRIVER", "x11"},
      {"SDL_AUDIODRIVER", "disk"},
      {"SDL_DISKAUDIOFILE", audioFile},
      {"LSAN_OPTIONS",
       "suppressions=" BOUNCE_SOURCE_DIR "/tests/window/lsan.supp:print_suppressions=0"}};
  // The home goes beside the sound file: "/t/sound.wav" gives "/t/home".
  UsePrivateHome(env, std::filesystem::path(audioFile).parent_path());
  return env;
}

// Call it on a finished WindowEnv map, whose "surface" entry it replaces.
void UseRenderer(std::map<std::string, std::string>& env) {
  env["BOUNCE_DISPLAY"] = "renderer";
  KeepGlDriver(env);
}

void KeepGlDriver([[maybe_unused]] std::map<std::string, std::string>& env) {
#ifdef __SANITIZE_ADDRESS__
  // The sanitizer's runtime must stay the first library loaded, so it is named first.
  std::string runtime;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    // The path is the last field of a maps line and the first to contain a slash, so the text from
    // there on is the library's full path.
    const auto at = line.find('/');
    if (at != std::string::npos && line.find("/libasan.so", at) != std::string::npos) {
      runtime = line.substr(at);
      break;
    }
  }
  const std::string driver = BOUNCE_GL_DRIVER;
  if (!runtime.empty() && !driver.empty()) {
    env["LD_PRELOAD"] = runtime + " " + driver;
  } else {
    // Without the driver's file its allocations cannot be told from ours.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Added at the end, after a separator, so that it overrides an earlier detect_leaks in the
    // inherited options.
    env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  }
#endif
}

// `picture` is reset to black 320 x 200 first, so after false it is black or only partly filled.
// The size must match exactly: blocks of 3 x 4 need a 960 x 800 window, where pixel (1, 0) covers
// columns 3 to 5 of rows 0 to 3.
bool Unscale(const Image& window, int bw, int bh, Image& picture) {
  picture.width = 320;
  picture.height = 200;
  picture.rgb.assign(320 * 200 * 3, 0);
  if (window.width != 320 * bw || window.height != 200 * bh) return false;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t* c = window.At(x * bw, y * bh);
      for (int dy = 0; dy < bh; ++dy) {
        for (int dx = 0; dx < bw; ++dx) {
          if (std::memcmp(window.At(x * bw + dx, y * bh + dy), c, 3) != 0) return false;
        }
      }
      std::memcpy(&picture.rgb[3 * (static_cast<std::size_t>(y) * 320 + x)], c, 3);
    }
  }
  return true;
}

Image ReadPngImage(const std::string& path) {
  Image img;
  std::string error;
  if (!host::ReadPng(path, img.width, img.height, img.rgb, error)) throw std::runtime_error(error);
  return img;
}

// One run takes all the screenshots, and element 0 of the result is frame `first`. Throws if the
// run or the reading of a picture fails.
std::vector<Image> HeadlessFrames(const TempDir& dir, std::uint64_t first, std::uint64_t last,
                                  const std::vector<std::string>& extraArgs) {
  std::vector<std::string> argv = {BOUNCE_EXE, "--headless", "--dir", BOUNCE_DATA_DIR};
  for (std::uint64_t n = first; n <= last; ++n) {
    const auto t = platform::crt::RetraceStartOfFrame(n);
    char arg[96];
    // The time is written in thousands with three decimals, and the zero padding matters: 33007
    // must become "33.007", not "33.7".
    std::snprintf(arg, sizeof arg, "%llu.%03llu:%s/frame-%llu.png",
                  static_cast<unsigned long long>(t / 1000),
                  static_cast<unsigned long long>(t % 1000), dir.Dir().c_str(),
                  static_cast<unsigned long long>(n));
    argv.push_back("--screenshot");
    argv.push_back(arg);
  }
  // The division rounds down, so 1 is added to stop after the next frame has begun: 50049 gives
  // 51, past 50.049.
  const auto stopAt = platform::crt::RetraceStartOfFrame(last + 1) / 1000 + 1;
  argv.push_back("--stop-at");
  argv.push_back(std::to_string(stopAt));
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  Child c(argv, {}, dir.Path("headless.out"), dir.Path("headless.err"));
  // A run that reaches --stop-at is expected to exit with 124; any other status, or none within
  // 120 s, counts as failure.
  if (c.Wait(120s).value_or(-1) != 124) throw std::runtime_error("headless run failed");
  std::vector<Image> frames;
  for (std::uint64_t n = first; n <= last; ++n) {
    frames.push_back(ReadPngImage(dir.Path("frame-" + std::to_string(n) + ".png")));
  }
  return frames;
}

// The condition is tested before the clock, so it is looked at once even with a zero time-out, and
// again after the last sleep.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

}  // namespace window_rig
