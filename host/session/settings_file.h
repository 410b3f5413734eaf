#pragma once

#include <string>
#include <vector>

#include "host/core/settings.h"
#include "host/session/options.h"
#include "host/session/user_dirs.h"

namespace host {

// The window's settings as a file of the player's: $XDG_CONFIG_HOME/bounce/settings.conf.
class SettingsFile {
 public:
  // The file of `env`'s config folder; one with no path (no home) keeps nothing.
  static SettingsFile For(const Environment& env);
  explicit SettingsFile(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }
  // Whether there was no file to read: the player's first start.
  bool FirstStart() const { return firstStart_; }
  const Settings& Kept() const { return settings_; }

  // Reads the file. A missing one is made with every default and its comments; one that cannot
  // be read, or has lines that cannot, gives one line on standard error and the defaults for
  // what it could not read. Never fails.
  void Load();
  // `change` applied to the settings kept, and the lines of `names` written back, the rest of
  // the file as it was. A file that cannot be written is said once on standard error.
  template <typename Change>
  void Save(const std::vector<SettingName>& names, Change&& change) {
    change(settings_);
    Write(names);
  }

 private:
  void Write(const std::vector<SettingName>& names);

  std::string path_;
  bool firstStart_ = false;
  bool writeFailed_ = false;
  Settings settings_;
};

// The settings as the options start from, before the command line's own.
void ApplySettings(const Settings& settings, Options& options);

// A window's options: the settings kept, with `args` over them for this run, either way for
// each flag. `parsed` is what `args` gave on their own (they were read without a fault); its
// pictures' folder, found for it, stays.
Options OptionsOverSettings(const Settings& kept, const std::vector<std::string>& args,
                            const Options& parsed);

// The one line a file's problems come to: the first with its line number, and how many more.
std::string DescribeProblems(const std::string& path, const std::vector<SettingsProblem>& problems);

}  // namespace host
