/*
 * Asks the X server itself about an SDL window: its real size, and whether a running window
 * manager says it can make windows fullscreen. Both questions first take the X display and window
 * id out of SDL; a window that is not on X gets no size and a yes for fullscreen. The fullscreen
 * check reads lists from window properties, with X errors silenced while it does so.
 */
#include "host/window/server_window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace host::window {

namespace {

struct X11Window {
  Display* display = nullptr;
  Window window = 0;
};

std::optional<X11Window> X11Of(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL fills the structure only if it carries the version this program was built with, so this
  // comes before the query.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return std::nullopt;
  }
  return X11Window{info.info.x11.display, info.info.x11.window};
}

// A window-valued or atom-valued property of `owner`, as a list.
std::vector<unsigned long> Property(Display* d, Window owner, const char* name, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  const Atom property = XInternAtom(d, name, True);
  if (property == None) return values;
  // Xlib returns format 32 items as an array of unsigned long, even where that is eight bytes
  // wide, hence the cast. A property that is absent or of another type gives an empty list.
  if (XGetWindowProperty(d, owner, property, 0, 1024, False, type, &actualType, &format, &count,
                         &after, &data) == Success &&
      actualType == type && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    values.assign(items, items + count);
  }
  if (data != nullptr) XFree(data);
  return values;
}

// An X error would otherwise end the process: a check window may name a manager that has gone.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

class IgnoringErrors {
 public:
  explicit IgnoringErrors(Display* d) : display_(d) {
    // X errors arrive some time after their requests. This sync lets those of earlier requests
    // reach the old handler; the one in the destructor collects those of the guarded requests
    // before the old handler returns.
    XSync(display_, False);
    previous_ = XSetErrorHandler(IgnoreErrors);
  }
  ~IgnoringErrors() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  IgnoringErrors(const IgnoringErrors&) = delete;
  IgnoringErrors& operator=(const IgnoringErrors&) = delete;

 private:
  Display* display_;
  XErrorHandler previous_ = nullptr;
};

}  // namespace

std::optional<WindowSize> ServerWindowSize(SDL_Window* window) {
  const auto x = X11Of(window);
  if (!x) return std::nullopt;
  XWindowAttributes attrs{};
  if (XGetWindowAttributes(x->display, x->window, &attrs) == 0) return std::nullopt;
  return WindowSize{attrs.width, attrs.height};
}

bool WindowManagerDoesFullscreen(SDL_Window* window) {
  const auto x = X11Of(window);
  if (!x) return true;
  Display* d = x->display;
  const IgnoringErrors guard(d);
  const Window root = DefaultRootWindow(d);
  // A manager that has gone leaves its check window's id behind; the window itself must name
  // itself too.
  const auto check = Property(d, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (check.empty()) return false;
  const auto self = Property(d, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (self.empty() || self[0] != check[0]) return false;
  const Atom fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", True);
  if (fullscreen == None) return false;
  for (const unsigned long atom : Property(d, root, "_NET_SUPPORTED", XA_ATOM)) {
    if (atom == fullscreen) return true;
  }
  return false;
}

}  // namespace host::window
