#include "host/window/screenshot_name.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace host::window {

std::string NextNumberedName(const std::string& dir, const std::string& extension) {
  namespace fs = std::filesystem;
  const std::string prefix = "bounce-";
  unsigned highest = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Four digits or more between the prefix and the extension, and nothing else.
    if (name.size() < prefix.size() + 4 + extension.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
      continue;
    }
    const std::string digits =
        name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    highest = std::max(highest, static_cast<unsigned>(std::stoul(digits)));
  }
  for (unsigned n = highest + 1;; ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "%04u", n);
    const fs::path path = fs::path(dir) / (prefix + number + extension);
    if (!fs::exists(path, ec)) return path.string();
  }
}

std::string NextScreenshotName(const std::string& dir) { return NextNumberedName(dir, ".png"); }

}  // namespace host::window
