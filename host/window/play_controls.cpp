/*
 * Keeps what the player has set as plain state and turns host keys into changes of it. A sound or
 * speed key alters the value, writes it through Keep and puts up a notice; the flags OnKey returns
 * tell the caller what to apply. The player's pause, the focus pause and the help are separate
 * flags that share one panel, so a change to any of them is followed by ShowPause or ShowHelp. No
 * clock is read here: times are counted from the caller's `now`.
 */
#include "host/window/play_controls.h"

#include <algorithm>
#include <utility>

#include "host/core/help_text.h"

namespace host::window {

PlayControls::PlayControls(const Options& options, SettingsFile* settings, std::string home,
                           Say say)
    : options_(options),
      settings_(settings),
      home_(std::move(home)),
      say_(std::move(say)),
      muted_(options.mute),
      volume_(options.volume),
      speed_(options.speed) {}

PlayControls::Changed PlayControls::OnKey(WindowKey key, std::uint64_t now) {
  Changed changed;
  switch (key) {
    case WindowKey::kHelp:
      if (help_) {
        CloseHelp(now);
      } else {
        help_ = true;
        ShowHelp();
        ShowPause();
      }
      return changed;
    case WindowKey::kPause:
      // Any pause ends with the key that makes one, the help's too.
      if (Paused()) {
        // help_ counts in Paused(), so with only the help up this key closes it instead of adding
        // a pause.
        playerPaused_ = focusPaused_ = false;
        if (help_) CloseHelp(now);
      } else {
        playerPaused_ = true;
      }
      ShowPause();
      return changed;
    case WindowKey::kMute:
      muted_ = !muted_;
      Keep(SettingName::kMute, [&](Settings& s) { s.mute = muted_; });
      Notice(muted_ ? "Sound off" : "Sound on, volume " + std::to_string(volume_), now);
      changed.sound = true;
      break;
    case WindowKey::kVolumeDown:
    case WindowKey::kVolumeUp: {
      const int step = key == WindowKey::kVolumeUp ? kVolumeStep : -kVolumeStep;
      // A step never leaves the range: 5 less 10 is kept at 0.
      volume_ = std::clamp(volume_ + step, 0, kLoudest);
      Keep(SettingName::kVolume, [&](Settings& s) { s.volume = volume_; });
      // Asking for a volume is asking to hear it.
      if (muted_) {
        muted_ = false;
        Keep(SettingName::kMute, [&](Settings& s) { s.mute = false; });
      }
      Notice("Volume " + std::to_string(volume_), now);
      changed.sound = true;
      break;
    }
    case WindowKey::kSlower:
    case WindowKey::kFaster: {
      const int step = key == WindowKey::kFaster ? kSpeedStep : -kSpeedStep;
      speed_ = std::clamp(speed_ + step, kSlowestSpeed, kFastestSpeed);
      Keep(SettingName::kSpeed, [&](Settings& s) { s.speed = speed_; });
      Notice("Speed " + std::to_string(speed_) + "%", now);
      changed.speed = true;
      break;
    }
    default:
      return changed;
  }
  // The help lists sound, volume and speed, so its lines are rebuilt after a change; keys that
  // change none of them have returned above.
  if (help_) ShowHelp();
  return changed;
}

void PlayControls::FocusLost(std::uint64_t) {
  // Getting the keyboard back ends nothing here: focusPaused_ stays set until the pause key clears
  // it.
  if (!options_.pauseOnFocusLoss || focusPaused_) return;
  focusPaused_ = true;
  ShowPause();
}

void PlayControls::ShowHint(std::uint64_t now) {
  // At the top: the paddle runs along the bottom.
  say_("Shift or arrow keys move the paddle; F1 for help", now + kHintMicros);
}

void PlayControls::FullscreenChanged(bool on) {
  Keep(SettingName::kFullscreen, [&](Settings& s) { s.fullscreen = on; });
}

void PlayControls::CloseHelp(std::uint64_t) {
  help_ = false;
  // A pause made before or under the help is still set, and its panel comes back; otherwise the
  // panel is emptied.
  ShowPause();
}

void PlayControls::Saved(const std::string& what, const std::string& path, std::uint64_t now) {
  Notice(what + " " + Shortened(path), now, kSavedMicros);
}

std::string PlayControls::Shortened(const std::string& path) const {
  // The slash keeps a neighbour out: with home "/home/me", "/home/me/a.png" becomes "~/a.png" and
  // "/home/me2/a.png" stays whole.
  if (home_.empty() || path.rfind(home_ + "/", 0) != 0) return path;
  return "~" + path.substr(home_.size());
}

void PlayControls::Failed(const std::string& why, std::uint64_t now) {
  Notice(why, now, kSavedMicros);
}

void PlayControls::Notice(std::string text, std::uint64_t now, std::uint64_t lasts) {
  say_(text, now + lasts);
}

void PlayControls::ShowPause() {
  // The help says it all while it is up.
  if ((playerPaused_ || focusPaused_) && !help_) {
    // The exact keyboard gives P to the game, and a player may have given Back to it.
    std::vector<std::string> keys;
    if (!options_.bindings.exact) keys.emplace_back("P");
    keys.emplace_back("Pause");
    if (!options_.bindings.ActionOf(Input::Of(PadButton::kBack))) keys.emplace_back("pad Back");
    std::string goOn;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // Three keys read "P, Pause or pad Back", two "P or Pause", one just "Pause".
      goOn += (i == 0 ? "" : i + 1 == keys.size() ? " or " : ", ") + keys[i];
    }
    panel_ = {"Paused", goOn + " goes on"};
  } else if (!help_) {
    panel_.clear();
  }
}

void PlayControls::ShowHelp() {
  HelpState state;
  state.bindings = options_.bindings;
  // Speed and sound come from the live members, as options_ keeps the values from the start.
  state.speed = speed_;
  state.volume = volume_;
  state.mute = muted_;
  state.pauseOnFocusLoss = options_.pauseOnFocusLoss;
  if (settings_ != nullptr && !settings_->Path().empty()) {
    state.settingsWhere = Shortened(settings_->Path());
  }
  panel_ = HelpLines(state);
}

}  // namespace host::window
