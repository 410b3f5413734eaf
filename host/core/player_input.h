#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "host/core/bindings.h"
#include "host/core/held_keys.h"
#include "host/core/pad_buttons.h"
#include "host/core/pc_keys.h"

namespace host {

// The keys a front end keeps for itself: they never reach the game, nor do their releases.
enum class HostKey : std::uint8_t {
  kNone,
  kFullscreen,  // F11, Alt+Enter
  kScreenshot,  // F12
  kRecord,      // F10
  kSaveReplay,  // F9
  kHelp,        // F1
  kPause,       // Pause, P
  kMute,        // M
  kVolumeDown,  // -
  kVolumeUp,    // +
  kSlower,      // [
  kFaster,      // ]
};

// What one key event comes to.
struct KeyOutcome {
  std::vector<std::uint8_t> bytes;  // for port 60h
  HostKey host = HostKey::kNone;
  // A key went down that answers "press a key": neither the host's nor a modifier, which the
  // player may be holding for a host key.
  bool pressed = false;
};

// Everything a player holds, from every keyboard, pad and finger, as the scan codes a PC
// keyboard would send: one for the window and the page. Inputs bound to an action hold its
// key; other keys reach the game as themselves, but for the host's keys and the game's own three
// keys, which come only through the bindings unless the bindings are exact.
class PlayerInput {
 public:
  explicit PlayerInput(Bindings bindings = DefaultBindings()) : bindings_(std::move(bindings)) {}

  const Bindings& bindings() const { return bindings_; }

  // A key of the keyboard went down or came up; `alt` whether an Alt key is held with it. The
  // host's key repeat is no new press: a PC keyboard's typematic repeat would resend the make
  // code of the last key pressed, which leaves port 60h as it was.
  KeyOutcome OnKey(Key key, bool down, bool alt);
  // The keyboard was lost (the window or page lost the focus): every key it held comes up, in
  // the order of the game keys' numbers, since their releases will never be heard.
  std::vector<std::uint8_t> ReleaseKeyboard();

  // Pad `pad` is in `state` now, read as a whole after any change of its own.
  std::vector<std::uint8_t> OnPad(int pad, const PadState& state);
  // It went away: what it held comes up.
  std::vector<std::uint8_t> PadGone(int pad);
  // The host's button that pad `pad` has just pressed, read before OnPad of the same state: Back
  // pauses and resumes, unless it is bound to an action.
  HostKey PadHostKey(int pad, const PadState& state);

  // A finger went down on or came up from a touch zone.
  std::vector<std::uint8_t> OnTouch(int finger, TouchZone zone, bool down);

  // A new run starts with every key up and hears nothing of the old run's keys.
  void Forget();

 private:
  std::vector<std::uint8_t> Press(const Holder& holder, Action action);
  std::vector<std::uint8_t> Release(const Holder& holder);
  bool IsSwitch(Action action) const;

  Bindings bindings_;
  HeldKeys held_;
  std::set<Key> keysDown_;  // the keyboard's, whatever they went to
  // The inputs holding the one switch, and which way its last press went.
  std::set<Holder> switchHolders_;
  bool lastWentLeft_ = false;
  std::set<int> padsHoldingBack_;
};

}  // namespace host
