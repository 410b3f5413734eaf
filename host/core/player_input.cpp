/*
 * Turns keyboard, pad and touch events into scan code bytes, with everything held kept in held_
 * under a Holder, a source and a number. Keys and fingers go through Press and Release one at a
 * time, while OnPad compares a pad's whole state with what it held before. In one-switch mode the
 * inputs gather in switchHolders_ and share a single hold, kSwitchKey, that presses Left and Right
 * Shift by turns. Keys meant for the host come back as a HostKey and add no bytes.
 */
#include "host/core/player_input.h"

#include <algorithm>

namespace host {

namespace {

constexpr Source kKeyboard{Source::kKeyboard, 0};
// The switch's Shift is held under this one holder, whichever inputs press it, so letting go needs
// no record of which Shift went down.
constexpr Holder kSwitchKey{{Source::kSwitch, 0}, 0};

// The switch has no fixed key: Press picks its Shift each time, so it gives kNone here.
Key GameKey(Action action) {
  switch (action) {
    case Action::kLeft:
      return Key::kShiftLeft;
    case Action::kRight:
      return Key::kShiftRight;
    case Action::kEsc:
      return Key::kEscape;
    case Action::kSwitch:
      break;
  }
  return Key::kNone;
}

// The game reads only these; a player who moves Left, Right or Esc elsewhere means them gone.
bool IsGamesOwnKey(Key key) {
  return key == Key::kShiftLeft || key == Key::kShiftRight || key == Key::kEscape;
}

bool IsModifier(Key key) {
  switch (key) {
    case Key::kShiftLeft:
    case Key::kShiftRight:
    case Key::kControlLeft:
    case Key::kControlRight:
    case Key::kAltLeft:
    case Key::kAltRight:
    case Key::kMetaLeft:
    case Key::kMetaRight:
    case Key::kCapsLock:
    case Key::kNumLock:
    case Key::kScrollLock:
      return true;
    default:
      return false;
  }
}

// The function keys and Pause are the host's in either mode; the letters and the sound keys only
// when the keyboard is not the PC's exactly, since a program could read them.
HostKey HostKeyOf(Key key, bool alt, bool exact) {
  switch (key) {
    case Key::kF11:
      return HostKey::kFullscreen;
    case Key::kEnter:
    case Key::kNumpadEnter:
      // Plain Enter returns kNone here, and OnKey then treats it as an ordinary key.
      return alt ? HostKey::kFullscreen : HostKey::kNone;
    case Key::kF12:
      return HostKey::kScreenshot;
    case Key::kF10:
      return HostKey::kRecord;
    case Key::kF9:
      return HostKey::kSaveReplay;
    case Key::kF1:
      return HostKey::kHelp;
    case Key::kPause:
      return HostKey::kPause;
    default:
      break;
  }
  if (exact) return HostKey::kNone;
  switch (key) {
    case Key::kP:
      return HostKey::kPause;
    case Key::kM:
      return HostKey::kMute;
    case Key::kMinus:
    case Key::kNumpadSubtract:
      return HostKey::kVolumeDown;
    case Key::kEqual:
    case Key::kNumpadAdd:
      return HostKey::kVolumeUp;
    case Key::kBracketLeft:
      return HostKey::kSlower;
    case Key::kBracketRight:
      return HostKey::kFaster;
    default:
      return HostKey::kNone;
  }
}

}  // namespace

// In one-switch mode inputs bound to Left and Right work the switch too; only Esc keeps its own
// key.
bool PlayerInput::IsSwitch(Action action) const {
  return bindings_.oneSwitch && action != Action::kEsc;
}

std::vector<std::uint8_t> PlayerInput::Press(const Holder& holder, Action action) {
  std::vector<std::uint8_t> bytes;
  if (IsSwitch(action)) {
    // Held by several inputs at once it is still one switch: only its first holder is a press.
    const bool first = switchHolders_.empty();
    switchHolders_.insert(holder);
    if (!first) return bytes;
    // The flag starts false, so the first press goes left, the next right, and so on.
    lastWentLeft_ = !lastWentLeft_;
    Append(bytes, held_.Press(kSwitchKey, lastWentLeft_ ? Key::kShiftLeft : Key::kShiftRight));
    return bytes;
  }
  Append(bytes, held_.Press(holder, GameKey(action)));
  return bytes;
}

// Tries both kinds of hold, since the holder does not say which it has. With two inputs on the
// switch, letting go of the first leaves its Shift down; the last one brings it up.
std::vector<std::uint8_t> PlayerInput::Release(const Holder& holder) {
  std::vector<std::uint8_t> bytes = held_.Release(holder);
  if (switchHolders_.erase(holder) != 0 && switchHolders_.empty()) {
    const std::vector<std::uint8_t> up = held_.Release(kSwitchKey);
    bytes.insert(bytes.end(), up.begin(), up.end());
  }
  return bytes;
}

KeyOutcome PlayerInput::OnKey(Key key, bool down, bool alt) {
  KeyOutcome outcome;
  const Holder holder{kKeyboard, static_cast<std::uint16_t>(key)};
  if (!down) {
    // A key no longer in keysDown_, such as one ReleaseKeyboard has already let go, gives nothing
    // when its release arrives after all.
    if (keysDown_.erase(key) != 0) outcome.bytes = Release(holder);
    return outcome;
  }
  // Host keys are entered as well, so a held F12 asks for one screenshot however often the press
  // repeats.
  if (!keysDown_.insert(key).second) return outcome;
  const std::optional<Action> action =
      bindings_.exact ? std::nullopt : bindings_.ActionOf(Input::Of(key));
  // Out of the one-switch mode the switch's keys are keys like any other.
  if (action && (*action != Action::kSwitch || bindings_.oneSwitch)) {
    outcome.bytes = Press(holder, *action);
    outcome.pressed = !IsModifier(key);
    return outcome;
  }
  // Bindings were looked at first, so a P bound to an action plays and does not pause.
  outcome.host = HostKeyOf(key, alt, bindings_.exact);
  if (outcome.host != HostKey::kNone) return outcome;
  outcome.pressed = !IsModifier(key);
  // An unbound Escape sends no bytes but still counts as pressed; a Shift does neither.
  if (!bindings_.exact && IsGamesOwnKey(key)) return outcome;
  Append(outcome.bytes, held_.Press(holder, key));
  return outcome;
}

std::vector<std::uint8_t> PlayerInput::ReleaseKeyboard() {
  keysDown_.clear();
  std::vector<std::uint8_t> bytes = held_.ReleaseAll(kKeyboard);
  // Noted before the keyboard's holders go, so that the Shift comes up only if they were the last.
  // A pad or finger still on the switch keeps it down.
  const bool switchHeld = !switchHolders_.empty();
  for (auto it = switchHolders_.begin(); it != switchHolders_.end();) {
    it = it->source == kKeyboard ? switchHolders_.erase(it) : std::next(it);
  }
  if (switchHeld && switchHolders_.empty()) {
    const std::vector<std::uint8_t> up = held_.Release(kSwitchKey);
    bytes.insert(bytes.end(), up.begin(), up.end());
  }
  return bytes;
}

// Game keys are held under the key's number and switch presses under the button's. With two
// buttons bound to Left, letting go of one changes nothing, as Left Shift is still in `keys`.
std::vector<std::uint8_t> PlayerInput::OnPad(int pad, const PadState& state) {
  const Source source{Source::kPad, pad};
  const std::array<bool, kPadButtons> pressed = PressedButtons(state);
  // A pad holds its keys as a whole, so that two of its buttons on one key are one hold: the
  // game keys its bound buttons hold now, in the order of the bindings, and its switch buttons.
  std::vector<Key> keys;
  std::vector<Holder> switches;
  for (const Bindings::Binding& b : bindings_.bound) {
    if (b.input.kind != Input::kPadButton || !pressed.at(b.input.id)) continue;
    if (IsSwitch(b.action)) {
      switches.push_back({source, b.input.id});
    } else if (b.action != Action::kSwitch) {
      const Key key = GameKey(b.action);
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
  }
  std::vector<std::uint8_t> bytes;
  // What it let go of first, as a keyboard's keys come up before the next goes down.
  for (const Key key : {Key::kShiftLeft, Key::kShiftRight, Key::kEscape}) {
    const Holder holder{source, static_cast<std::uint16_t>(key)};
    if (held_.Holds(holder, key) && std::find(keys.begin(), keys.end(), key) == keys.end()) {
      const std::vector<std::uint8_t> up = held_.Release(holder);
      bytes.insert(bytes.end(), up.begin(), up.end());
    }
  }
  // Gathered first because Release erases from switchHolders_, which must not change while the
  // loop walks it.
  std::vector<Holder> letGo;
  for (const Holder& h : switchHolders_) {
    if (h.source == source && std::find(switches.begin(), switches.end(), h) == switches.end()) {
      letGo.push_back(h);
    }
  }
  // Releases come before presses here too: moving from one switch button to another within one
  // state empties the switch, so the second button is a new press and goes the other way.
  for (const Holder& h : letGo) {
    const std::vector<std::uint8_t> up = Release(h);
    bytes.insert(bytes.end(), up.begin(), up.end());
  }
  for (const Key key : keys)
    Append(bytes, held_.Press({source, static_cast<std::uint16_t>(key)}, key));
  for (const Holder& h : switches) {
    // Skips buttons held since an earlier state, and a button listed twice because two bindings
    // name it.
    if (switchHolders_.count(h) != 0) continue;
    const std::vector<std::uint8_t> down = Press(h, Action::kSwitch);
    bytes.insert(bytes.end(), down.begin(), down.end());
  }
  return bytes;
}

std::vector<std::uint8_t> PlayerInput::PadGone(int pad) {
  padsHoldingBack_.erase(pad);
  // A default state has no button down and the stick centred, so OnPad lets go of all the pad
  // held.
  return OnPad(pad, PadState{});
}

HostKey PlayerInput::PadHostKey(int pad, const PadState& state) {
  const bool back = state.buttons[static_cast<std::size_t>(PadButton::kBack)] &&
                    !bindings_.ActionOf(Input::Of(PadButton::kBack));
  if (!back) {
    padsHoldingBack_.erase(pad);
    return HostKey::kNone;
  }
  // The insert succeeds only on the first state with Back down, so holding it pauses once; a state
  // without it arms it again.
  return padsHoldingBack_.insert(pad).second ? HostKey::kPause : HostKey::kNone;
}

std::vector<std::uint8_t> PlayerInput::OnTouch(int finger, TouchZone zone, bool down) {
  // The zone is part of the holder, so a finger must come up from the zone it went down on; one
  // that slides across needs a release for the old zone and a press for the new.
  const Holder holder{{Source::kFinger, finger}, static_cast<std::uint16_t>(zone)};
  if (!down) return Release(holder);
  const std::optional<Action> action = bindings_.ActionOf(Input::Of(zone));
  if (!action || (*action == Action::kSwitch && !bindings_.oneSwitch)) return {};
  // A second press of the same finger and zone is dropped. Both tests are needed, since switch
  // presses are found only in switchHolders_.
  if (held_.Holds(holder, GameKey(*action)) || switchHolders_.count(holder) != 0) return {};
  return Press(holder, *action);
}

// Gives no bytes for the keys dropped. With keysDown_ empty, a key held across the restart is
// silent when it comes up, and the switch starts from the left again.
void PlayerInput::Forget() {
  held_.Forget();
  keysDown_.clear();
  switchHolders_.clear();
  lastWentLeft_ = false;
  padsHoldingBack_.clear();
}

}  // namespace host
