#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/pad_buttons.h"
#include "host/core/pc_keys.h"

namespace host {

// What the player does in the game. Left and Right hold the two Shift keys and Esc holds Esc,
// the only keys the game reads; the switch is the one input of the one-switch mode.
enum class Action : std::uint8_t { kLeft, kRight, kEsc, kSwitch };
inline constexpr std::size_t kActions = 4;

// The page's three touch zones.
enum class TouchZone : std::uint8_t { kLeft, kEsc, kRight };

// A key, a pad button (any pad's) or a touch zone.
struct Input {
  enum Kind : std::uint8_t { kKey, kPadButton, kTouch };
  Kind kind = kKey;
  std::uint16_t id = 0;  // the Key, PadButton or TouchZone

  static Input Of(Key key) { return {kKey, static_cast<std::uint16_t>(key)}; }
  static Input Of(PadButton button) { return {kPadButton, static_cast<std::uint16_t>(button)}; }
  static Input Of(TouchZone zone) { return {kTouch, static_cast<std::uint16_t>(zone)}; }
  friend bool operator==(const Input& a, const Input& b) {
    return a.kind == b.kind && a.id == b.id;
  }
};

// Which inputs hold which action, each input one action at most, and the two modes.
struct Bindings {
  struct Binding {
    Input input;
    Action action;
  };
  std::vector<Binding> bound;  // in the order given, which is the order they are written in
  // Every key reaches the game as itself, as on a PC keyboard; pads and touches stay bound.
  bool exact = false;
  // Every input bound to Left, Right or the switch is one switch: while it is held the paddle
  // moves, each new press the other way from the last.
  bool oneSwitch = false;

  std::optional<Action> ActionOf(const Input& input) const;
  std::vector<Input> InputsOf(Action action) const;
  // `inputs` hold `action` from now on, and nothing else; what held it before lets go.
  void Bind(Action action, const std::vector<Input>& inputs);
};

// The keys and buttons a new player finds: the Shift keys, the arrows and A/D for Left and
// Right, Esc for Esc, Space for the switch; the d-pad, the shoulders and the left stick, Start
// and B, and A for the switch; the page's three touch zones.
Bindings DefaultBindings();

// "left", "right", "esc", "switch", letter case aside.
std::string_view ActionName(Action action);
std::optional<Action> ActionNamed(std::string_view name);

// An input as bindings write it: a KeyboardEvent.code ("ArrowLeft"), "pad:" and a button
// ("pad:DpadLeft"), "touch:" and a zone ("touch:Left").
std::string InputName(const Input& input);
std::optional<Input> InputNamed(std::string_view name);

// "ACTION=INPUT,INPUT...", as an option or a settings line gives it: the inputs hold the action
// from now on, in place of those before ("esc=" leaves it to no input). Spaces around the
// names are allowed. On a fault gives false, `bindings` as it was and the reason in `error`,
// which quotes the name it could not read as it came.
bool ParseBinding(std::string_view text, Bindings& bindings, std::string& error);
// The line ParseBinding reads back to the same inputs for the action.
std::string FormatBinding(const Bindings& bindings, Action action);

}  // namespace host
