#include "host/window/screenshot_name.h"

#include <cstdio>
#include <filesystem>

namespace host::window {

std::string NextScreenshotName(const std::string& dir) {
  namespace fs = std::filesystem;
  unsigned highest = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    unsigned n = 0;
    char tail = 0;
    // Four digits or more, and nothing after ".png".
    if (name.size() >= 15 && std::sscanf(name.c_str(), "bounce-%u.pn%c", &n, &tail) == 2 &&
        tail == 'g' && name.compare(name.size() - 4, 4, ".png") == 0 && n > highest) {
      highest = n;
    }
  }
  for (unsigned n = highest + 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "bounce-%04u.png", n);
    const fs::path path = fs::path(dir) / name;
    if (!fs::exists(path, ec)) return path.string();
  }
}

}  // namespace host::window
