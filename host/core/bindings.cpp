/*
 * Keeps the table of which key, pad button or touch zone holds which action, and turns its entries
 * into text and back. ParseBinding splits a line, looks up the names and hands the finished list
 * to Bind, which edits the table. FormatBinding goes the other way, through InputsOf and
 * InputName.
 */
#include "host/core/bindings.h"

#include <algorithm>
#include <array>

namespace host {

namespace {

// In the order of Action: ActionName indexes it by the enum value and ActionNamed casts the index
// back.
constexpr std::array<std::string_view, kActions> kActionNames = {"left", "right", "esc", "switch"};
// In the order of TouchZone, for the same reason, with Esc in the middle.
constexpr std::array<std::string_view, 3> kZoneNames = {"Left", "Esc", "Right"};
constexpr std::string_view kPadPrefix = "pad:";
constexpr std::string_view kTouchPrefix = "touch:";

// The result is a view into the caller's text, valid only as long as that text; a blank text gives
// an empty view.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Compares through SameName, so prefixes follow the same rule on letter case as the names after
// them.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// The first match is enough, because Bind enters an input only once.
std::optional<Action> Bindings::ActionOf(const Input& input) const {
  for (const Binding& b : bound) {
    if (b.input == input) return b.action;
  }
  return std::nullopt;
}

std::vector<Input> Bindings::InputsOf(Action action) const {
  std::vector<Input> inputs;
  for (const Binding& b : bound) {
    if (b.action == action) inputs.push_back(b.input);
  }
  return inputs;
}

// Drops the action's old entries and also any entry of another action that uses a listed input.
// Binding left to Space, for example, takes Space from the switch and frees left's former inputs.
// An empty list leaves the action with none.
void Bindings::Bind(Action action, const std::vector<Input>& inputs) {
  bound.erase(std::remove_if(bound.begin(), bound.end(),
                             [&](const Binding& b) {
                               return b.action == action || std::find(inputs.begin(), inputs.end(),
                                                                      b.input) != inputs.end();
                             }),
              bound.end());
  for (const Input& input : inputs) {
    // The listed inputs were all cleared above, so one found here is a repeat within the list and
    // is skipped.
    if (!ActionOf(input)) bound.push_back({input, action});
  }
}

// The four lists share no input; if they did, the later Bind would take it from the earlier
// action.
Bindings DefaultBindings() {
  Bindings b;
  b.Bind(Action::kLeft, {Input::Of(Key::kShiftLeft), Input::Of(Key::kArrowLeft), Input::Of(Key::kA),
                         Input::Of(PadButton::kDpadLeft), Input::Of(PadButton::kLeftShoulder),
                         Input::Of(PadButton::kStickLeft), Input::Of(TouchZone::kLeft)});
  b.Bind(Action::kRight,
         {Input::Of(Key::kShiftRight), Input::Of(Key::kArrowRight), Input::Of(Key::kD),
          Input::Of(PadButton::kDpadRight), Input::Of(PadButton::kRightShoulder),
          Input::Of(PadButton::kStickRight), Input::Of(TouchZone::kRight)});
  b.Bind(Action::kEsc, {Input::Of(Key::kEscape), Input::Of(PadButton::kStart),
                        Input::Of(PadButton::kB), Input::Of(TouchZone::kEsc)});
  b.Bind(Action::kSwitch, {Input::Of(Key::kSpace), Input::Of(PadButton::kA)});
  return b;
}

std::string_view ActionName(Action action) {
  return kActionNames[static_cast<std::size_t>(action)];
}

std::optional<Action> ActionNamed(std::string_view name) {
  for (std::size_t i = 0; i < kActionNames.size(); ++i) {
    if (SameName(kActionNames[i], name)) return static_cast<Action>(i);
  }
  return std::nullopt;
}

// A touch id beyond the three zones gives an empty string instead of reading past the name array.
std::string InputName(const Input& input) {
  switch (input.kind) {
    case Input::kKey:
      return std::string(KeyName(static_cast<Key>(input.id)));
    case Input::kPadButton:
      return std::string(kPadPrefix) + std::string(PadButtonName(static_cast<PadButton>(input.id)));
    case Input::kTouch:
      return input.id < kZoneNames.size()
                 ? std::string(kTouchPrefix) + std::string(kZoneNames[input.id])
                 : std::string();
  }
  return {};
}

// The prefix settles the kind: once it matches, an unknown remainder gives nothing and is not
// tried as a key name.
std::optional<Input> InputNamed(std::string_view name) {
  if (StartsWith(name, kPadPrefix)) {
    const auto button = PadButtonNamed(name.substr(kPadPrefix.size()));
    if (button) return Input::Of(*button);
    return std::nullopt;
  }
  if (StartsWith(name, kTouchPrefix)) {
    const std::string_view zone = name.substr(kTouchPrefix.size());
    for (std::size_t i = 0; i < kZoneNames.size(); ++i) {
      if (SameName(kZoneNames[i], zone)) return Input::Of(static_cast<TouchZone>(i));
    }
    return std::nullopt;
  }
  const Key key = KeyNamed(name);
  if (key == Key::kNone) return std::nullopt;
  return Input::Of(key);
}

// Inputs gather in a local list and Bind runs only after the last one is read, so a bad third name
// does not leave the first two bound.
bool ParseBinding(std::string_view text, Bindings& bindings, std::string& error) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    error = "no '=' between an action and its inputs (as in left=ArrowLeft,pad:DpadLeft)";
    return false;
  }
  const std::string_view actionName = Trimmed(text.substr(0, equals));
  const std::optional<Action> action = ActionNamed(actionName);
  if (!action) {
    error = "no action named '" + std::string(actionName) + "' (left, right, esc or switch)";
    return false;
  }
  std::vector<Input> inputs;
  std::string_view rest = Trimmed(text.substr(equals + 1));
  // Nothing after the '=' skips the loop, so Bind gets an empty list.
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    // For the last name comma is npos, and substr then takes all that remains.
    const std::string_view name = Trimmed(rest.substr(0, comma));
    const std::optional<Input> input = InputNamed(name);
    if (!input) {
      error = name.empty() ? "an empty input between commas"
                           : "no key, pad button or touch zone named '" + std::string(name) + "'";
      return false;
    }
    if (std::find(inputs.begin(), inputs.end(), *input) == inputs.end()) inputs.push_back(*input);
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
    // Without this test "left=ArrowLeft," would leave rest empty, end the loop and pass as valid.
    if (Trimmed(rest).empty()) {
      error = "an empty input after the last comma";
      return false;
    }
  }
  bindings.Bind(*action, inputs);
  return true;
}

// An action without inputs gives just its name and '=', which ParseBinding accepts.
std::string FormatBinding(const Bindings& bindings, Action action) {
  std::string line(ActionName(action));
  line += '=';
  bool first = true;
  for (const Input& input : bindings.InputsOf(action)) {
    if (!first) line += ',';
    line += InputName(input);
    first = false;
  }
  return line;
}

}  // namespace host
