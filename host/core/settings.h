#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/bindings.h"

namespace host {

// What a player sets once and finds again at the next start: the window keeps it in a settings
// file, the page in its storage, both in the text below.
struct Settings {
  // Which inputs play, and the exact and one-switch modes.
  Bindings bindings = DefaultBindings();
  int speed = 100;  // percent of the PC's own speed
  int volume = 40;  // 0 to 100
  bool mute = false;
  // The window pauses when another takes the keyboard, the page when it is hidden.
  bool pauseOnFocusLoss = true;
  bool fullscreen = false;
};

inline constexpr int kLoudest = 100;
inline constexpr int kSlowestSpeed = 25;
inline constexpr int kFastestSpeed = 100;

// One setting as the text names it.
enum class SettingName {
  kVolume,
  kMute,
  kSpeed,
  kFullscreen,
  kPauseOnFocusLoss,
  kExactKeys,
  kOneSwitch,
  kLeft,
  kRight,
  kEsc,
  kSwitch,
};

// A setting by the name the text gives it ("volume", "pause-on-focus-loss", "left"), letter case
// aside; nothing for a name of no setting.
std::optional<SettingName> SettingNamed(std::string_view name);

// A line of the text that could not be read: its number from 1, and why, quoting what it found
// as it came (the caller makes it safe to show).
struct SettingsProblem {
  int line = 0;
  std::string what;
};

// The text is lines of "name = value"; "#" starts a comment, blank lines are allowed, names and
// yes/no in any letter case. A line read wrong leaves its setting at what it was, and says so
// in `problems`; a later line of the same name wins. Bindings are read as ParseBinding reads
// "left=ShiftLeft, ArrowLeft".
Settings ParseSettings(std::string_view text, std::vector<SettingsProblem>& problems);

// The text of a new settings file: every setting with its value and a comment on what it takes.
std::string FormatSettings(const Settings& settings);

// `text` with the lines of `names` set to their values in `settings`, every other line, comment
// and blank kept as the person who edited it left it; a setting without a line gets one at the
// end.
std::string UpdateSettings(std::string_view text, const Settings& settings,
                           const std::vector<SettingName>& names);

}  // namespace host
