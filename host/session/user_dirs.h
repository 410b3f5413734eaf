#pragma once

#include <map>
#include <string>
#include <string_view>

namespace host {

// The player's folders as the desktop names them (XDG base directories and xdg-user-dirs), read
// from an environment given as a map so that the rules can be tried without changing the
// process's own.
using Environment = std::map<std::string, std::string>;

// The process's HOME, XDG_CONFIG_HOME and the like, with HOME from the password database when it
// is not set.
Environment ProcessEnvironment();

// $XDG_CONFIG_HOME, or ~/.config when it is unset, empty or relative; "" without a home.
std::string ConfigHome(const Environment& env);

// A folder of user-dirs.dirs (`key` as "XDG_PICTURES_DIR") from $XDG_CONFIG_HOME/user-dirs.dirs,
// else ~/`fallback`: a value of "$HOME/..." or an absolute path, as xdg-user-dirs writes them.
// "" without a home.
std::string UserDir(const Environment& env, std::string_view key, std::string_view fallback);

// The value of `key` in the text of a user-dirs.dirs file, with $HOME as `home`; "" when it is
// not there or not of a form xdg-user-dirs writes.
std::string ReadUserDirs(std::string_view text, std::string_view key, const std::string& home);

// Where the window saves what the player asks it to keep: screenshots in the Pictures folder,
// recordings and replays in the Videos folder, each in a bounce folder of its own, or all in
// `shotsDir` when one was given.
struct SaveFolders {
  std::string pictures;
  std::string videos;
};
SaveFolders SaveFoldersFor(const Environment& env, const std::string& shotsDir);

}  // namespace host
