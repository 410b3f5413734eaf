#include "host/session/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace host {

namespace {

std::string Get(const Environment& env, const std::string& key) {
  const auto it = env.find(key);
  return it == env.end() ? "" : it->second;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The file is small and written by a tool; anything larger is not one.
constexpr std::size_t kMostUserDirsBytes = 64 * 1024;

}  // namespace

Environment ProcessEnvironment() {
  Environment env;
  for (const char* key : {"HOME", "XDG_CONFIG_HOME"}) {
    if (const char* value = std::getenv(key)) env[key] = value;
  }
  if (Get(env, "HOME").empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
      env["HOME"] = pw->pw_dir;
    }
  }
  return env;
}

std::string ConfigHome(const Environment& env) {
  const std::string config = Get(env, "XDG_CONFIG_HOME");
  // The base directory rules take only absolute paths; a relative one counts as unset.
  if (!config.empty() && config.front() == '/') return config;
  const std::string home = Get(env, "HOME");
  return home.empty() ? "" : home + "/.config";
}

std::string ReadUserDirs(std::string_view text, std::string_view key, const std::string& home) {
  std::string found;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = Trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || Trimmed(line.substr(0, equals)) != key) continue;
    std::string_view value = Trimmed(line.substr(equals + 1));
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    std::string path;
    if (value.substr(0, 5) == "$HOME" && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      path = home + std::string(value.substr(5));
    } else if (!value.empty() && value.front() == '/') {
      path = std::string(value);
    } else {
      continue;
    }
    // A backslash escapes the next character, as in a shell's double quotes.
    std::string unescaped;
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (path[i] == '\\' && i + 1 < path.size()) ++i;
      unescaped += path[i];
    }
    // "$HOME/" alone is the home itself, which xdg-user-dirs writes for a folder turned off.
    while (unescaped.size() > 1 && unescaped.back() == '/') unescaped.pop_back();
    found = unescaped;
  }
  return found;
}

std::string UserDir(const Environment& env, std::string_view key, std::string_view fallback) {
  const std::string home = Get(env, "HOME");
  const std::string config = ConfigHome(env);
  if (!config.empty()) {
    std::ifstream in(config + "/user-dirs.dirs", std::ios::binary);
    std::string text(kMostUserDirsBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    // A folder turned off is the home itself: the player's files would land loose in it.
    if (std::string dir = ReadUserDirs(text, key, home); !dir.empty() && dir != home) return dir;
  }
  return home.empty() ? "" : home + "/" + std::string(fallback);
}

SaveFolders SaveFoldersFor(const Environment& env, const std::string& shotsDir) {
  if (!shotsDir.empty()) return {shotsDir, shotsDir};
  auto inBounce = [](const std::string& dir) { return dir.empty() ? "." : dir + "/bounce"; };
  return {inBounce(UserDir(env, "XDG_PICTURES_DIR", "Pictures")),
          inBounce(UserDir(env, "XDG_VIDEOS_DIR", "Videos"))};
}

}  // namespace host
