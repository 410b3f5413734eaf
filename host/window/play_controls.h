#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/session/options.h"
#include "host/session/settings_file.h"
#include "host/window/keyboard.h"

namespace host::window {

// What the player sets while playing, apart from the game: pause, sound, speed and help. A
// change is said for a few seconds over the picture (`say`, with the wall time it lasts until)
// and, where it is a setting, kept in the settings file; the pause and the help are a panel that
// stays while they do. The front end asks it what holds now and acts on the sound device, the
// clock and the overlay; wall times come from it.
class PlayControls {
 public:
  // How long a notice stays up, and the first start's hint.
  static constexpr std::uint64_t kNoticeMicros = 2'000'000;
  static constexpr std::uint64_t kSavedMicros = 5'000'000;
  static constexpr std::uint64_t kHintMicros = 6'000'000;
  static constexpr int kVolumeStep = 10;
  static constexpr int kSpeedStep = 25;

  using Say = std::function<void(const std::string& text, std::uint64_t until)>;

  // `settings` may be null: nothing is kept then. `home` shortens the paths shown to "~/...".
  PlayControls(const Options& options, SettingsFile* settings, std::string home, Say say);

  // What a host key changed, for the front end to act on.
  struct Changed {
    bool sound = false;
    bool speed = false;
  };
  Changed OnKey(WindowKey key, std::uint64_t now);

  // The window lost the keyboard: a pause, when the setting says so.
  void FocusLost(std::uint64_t now);
  // The first start's hint at the bottom, for a few seconds.
  void ShowHint(std::uint64_t now);
  // Fullscreen went on or off with the window's keys.
  void FullscreenChanged(bool on);
  // Esc while the help is up closes it, and reaches nothing else.
  bool HelpShown() const { return help_; }
  void CloseHelp(std::uint64_t now);
  // Where a file the player asked for went, or why it could not be written.
  void Saved(const std::string& what, const std::string& path, std::uint64_t now);
  void Failed(const std::string& why, std::uint64_t now);

  bool Paused() const { return playerPaused_ || focusPaused_ || help_; }
  bool Muted() const { return muted_; }
  int Volume() const { return volume_; }
  int Speed() const { return speed_; }
  // What the panel in the middle shows now: "Paused", the help or nothing; a line each, centred
  // but for the help's.
  const std::vector<std::string>& Panel() const { return panel_; }
  bool PanelCentred() const { return !help_; }

 private:
  void Notice(std::string text, std::uint64_t now, std::uint64_t lasts = kNoticeMicros);
  void ShowPause();
  void ShowHelp();
  // A path under the home as "~/...", as a player writes it.
  std::string Shortened(const std::string& path) const;
  template <typename Change>
  void Keep(SettingName name, Change&& change) {
    if (settings_ != nullptr) settings_->Save({name}, change);
  }

  Options options_;
  SettingsFile* settings_;
  std::string home_;
  Say say_;
  std::vector<std::string> panel_;
  bool playerPaused_ = false;
  bool focusPaused_ = false;
  bool help_ = false;
  bool muted_;
  int volume_;
  int speed_;
};

}  // namespace host::window
