/*
 * Builds the help panel as lines of text from the bindings and the settings in force. HelpLines
 * sets the order of the sections; for each game action AddInputs collects the bound inputs, names
 * them through ShownInputName and passes the list to AddItems, which wraps it beside a label.
 * Fixed texts go through AddLine or straight into the list. Nothing is kept between calls, so a
 * changed setting shows only when the lines are built again.
 */
#include "host/core/help_text.h"

#include <algorithm>
#include <string_view>

#include "host/core/pc_keys.h"

namespace host {

namespace {

// Width of the label column. Labels are resized to it, so one longer than 8 characters would lose
// its end.
constexpr std::size_t kIndent = 8;

// Both views point at string literals, so they stay valid for the whole run.
struct Named {
  std::string_view code;
  std::string_view shown;
};

constexpr Named kKeyNames[] = {
    {"ShiftLeft", "Left Shift"},
    {"ShiftRight", "Right Shift"},
    {"ArrowLeft", "Left arrow"},
    {"ArrowRight", "Right arrow"},
    {"ArrowUp", "Up arrow"},
    {"ArrowDown", "Down arrow"},
    {"ControlLeft", "Left Ctrl"},
    {"ControlRight", "Right Ctrl"},
    {"AltLeft", "Left Alt"},
    {"AltRight", "Right Alt"},
    {"Escape", "Esc"},
    {"Backquote", "`"},
    {"Minus", "-"},
    {"Equal", "="},
    {"BracketLeft", "["},
    {"BracketRight", "]"},
    {"Semicolon", ";"},
    {"Quote", "'"},
    {"Comma", ","},
    {"Period", "."},
    {"Slash", "/"},
    {"Backslash", "\\"},
};

// A button without an entry, such as Start, is shown by its code.
constexpr Named kPadNames[] = {
    {"DpadLeft", "d-pad left"},    {"DpadRight", "d-pad right"}, {"DpadUp", "d-pad up"},
    {"DpadDown", "d-pad down"},    {"StickLeft", "stick left"},  {"StickRight", "stick right"},
    {"LeftShoulder", "LB"},        {"RightShoulder", "RB"},      {"LeftStick", "left stick"},
    {"RightStick", "right stick"},
};

// A code missing from the table comes back unchanged, so a table needs only the names that should
// read differently.
std::string Shown(std::string_view code, const Named* names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (names[i].code == code) return std::string(names[i].shown);
  }
  return std::string(code);
}

// `label` in a column of its own and the items after it, as many to a line as fit, the lines
// after the first indented under the first item.
void AddItems(std::vector<std::string>& lines, std::string_view label,
              const std::vector<std::string>& items) {
  std::string line(label);
  line.resize(kIndent, ' ');
  bool first = true;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The comma belongs to the item, so the width test counts it and a wrapped line ends with it.
    const std::string item = items[i] + (i + 1 < items.size() ? "," : "");
    // The 1 is the blank between items. After the indent and "Left Shift," the line holds 8 + 11 =
    // 19 characters, and "A," brings it to 22. The first item on a line is placed whatever its
    // width; otherwise a wide one would leave a line of blanks before it.
    if (!first && line.size() + 1 + item.size() > kHelpColumns) {
      lines.push_back(line);
      line = std::string(kIndent, ' ');
      first = true;
    }
    line += (first ? "" : " ") + item;
    first = false;
  }
  if (items.empty()) line += "nothing";
  lines.push_back(line);
}

// What holds `actions` on the keyboard, on a pad and on the page's touch zones, a list each.
void AddInputs(std::vector<std::string>& lines, std::string_view label,
               const std::vector<Action>& actions, const HelpState& state) {
  // Separate lists give keys, then pad buttons, then touch zones, whatever the order of the
  // bindings.
  std::vector<std::string> keys, pads, touches;
  const Bindings& b = state.bindings;
  for (const Bindings::Binding& binding : b.bound) {
    if (std::find(actions.begin(), actions.end(), binding.action) == actions.end()) continue;
    std::string name = ShownInputName(binding.input);
    switch (binding.input.kind) {
      case Input::kKey:
        // The exact keyboard is the PC's: its keys are themselves, not what they are bound to.
        if (!b.exact) keys.push_back(std::move(name));
        break;
      case Input::kPadButton:
        pads.push_back(std::move(name));
        break;
      case Input::kTouch:
        if (state.touch) touches.push_back(std::move(name));
        break;
    }
  }
  // The bound keys were passed over above, so the fixed keys of the exact keyboard are named here
  // instead. kSwitch has none.
  if (b.exact) {
    for (const Action a : actions) {
      if (a == Action::kLeft) keys.emplace_back("Left Shift");
      if (a == Action::kRight) keys.emplace_back("Right Shift");
      if (a == Action::kEsc) keys.emplace_back("Esc");
    }
  }
  // "pad" and "touch" said once, before the first of their kind.
  std::vector<std::string> all = keys;
  for (std::vector<std::string>* kind : {&pads, &touches}) {
    for (std::size_t i = 0; i < kind->size(); ++i) {
      const std::string& name = (*kind)[i];
      // Drops everything up to the first blank: "pad d-pad left" after another pad button becomes
      // "d-pad left".
      all.push_back(i == 0 ? name : name.substr(name.find(' ') + 1));
    }
  }
  AddItems(lines, label, all);
}

// Neither wraps nor measures, unlike AddItems: the text follows the label column as given.
void AddLine(std::vector<std::string>& lines, std::string_view label, std::string_view text) {
  std::string line(label);
  line.resize(kIndent, ' ');
  lines.push_back(line + std::string(text));
}

}  // namespace

std::string ShownInputName(const Input& input) {
  const std::string name = InputName(input);
  switch (input.kind) {
    case Input::kKey: {
      // rfind from position 0 tests the prefix only. "KeyA" becomes "A" and "Digit1" becomes "1";
      // the size test keeps longer names with the same start whole.
      if (name.size() == 4 && name.rfind("Key", 0) == 0) return name.substr(3);
      if (name.size() == 6 && name.rfind("Digit", 0) == 0) return name.substr(5);
      return Shown(name, kKeyNames, std::size(kKeyNames));
    }
    case Input::kPadButton:
      // Takes what follows the colon. Without one, npos + 1 wraps to 0 and the whole name is kept.
      return "pad " + Shown(name.substr(name.find(':') + 1), kPadNames, std::size(kPadNames));
    case Input::kTouch:
      return "touch " + name.substr(name.find(':') + 1);
  }
  return name;
}

std::vector<std::string> HelpLines(const HelpState& state) {
  const Bindings& b = state.bindings;
  std::vector<std::string> lines;
  lines.emplace_back("Keys and buttons");
  if (b.oneSwitch) {
    // One list for all three actions, since in this mode the same switch plays both directions.
    AddInputs(lines, "Switch", {Action::kLeft, Action::kRight, Action::kSwitch}, state);
    lines.emplace_back(std::string(kIndent, ' ') + "held: the paddle moves; each");
    lines.emplace_back(std::string(kIndent, ' ') + "press goes the other way");
  } else {
    AddInputs(lines, "Left", {Action::kLeft}, state);
    AddInputs(lines, "Right", {Action::kRight}, state);
  }
  AddInputs(lines, "Esc", {Action::kEsc}, state);
  lines.emplace_back(std::string(kIndent, ' ') + "fades out and ends the game");
  // Back pauses unless a player gave it to the game.
  const bool backPauses = !b.ActionOf(Input::Of(PadButton::kBack));
  // Goes into the middle of either pause text below, hence the comma at its start; empty when Back
  // is bound to an action.
  const std::string padPause = backPauses ? ", pad Back" : "";
  if (b.exact) {
    AddLine(lines, "Pause", "pause" + padPause);
  } else {
    AddLine(lines, "P", "pause (also Pause" + padPause + ")");
    AddLine(lines, "M - +", "sound off and on, volume");
    AddLine(lines, "[ ]", "slower, faster");
  }
  AddLine(lines, "F1", "this help");
  AddLine(lines, "F10", "start or stop a recording");
  AddLine(lines, "F11", "fullscreen on and off");
  AddLine(lines, "F12", "save the picture");
  lines.emplace_back("");
  // The volume is left out while muted.
  std::string sound = state.mute ? "sound off" : "volume " + std::to_string(state.volume);
  AddLine(lines, "Now", "speed " + std::to_string(state.speed) + "%, " + sound);
  AddLine(lines, "",
          state.pauseOnFocusLoss ? "pauses when it loses the focus"
                                 : "plays on when it loses the focus");
  // Without this test a line of blanks would appear when neither mode is on. With both on it reads
  // "exact keys, one switch".
  if (b.exact || b.oneSwitch) {
    AddLine(lines, "",
            std::string(b.exact ? "exact keys" : "") + (b.exact && b.oneSwitch ? ", " : "") +
                (b.oneSwitch ? "one switch" : ""));
  }
  if (!state.settingsWhere.empty()) {
    lines.emplace_back("Settings kept in");
    // A long path is cut where it fits, at its slashes when it can be.
    std::string where = state.settingsWhere;
    while (!where.empty()) {
      // One column goes to the blank in front, which leaves 37 characters of the path for a line.
      std::size_t take = std::min(where.size(), kHelpColumns - 1);
      if (take < where.size()) {
        // The search starts at the last character that fits, and the slash stays at the end of its
        // line: with the last fitting slash at index 20, take becomes 21. A slash at index 0 is
        // passed over, as it would give a line holding nothing else. take is at least 1 each time,
        // so the loop ends.
        const std::size_t slash = where.rfind('/', take - 1);
        if (slash != std::string::npos && slash > 0) take = slash + 1;
      }
      lines.push_back(" " + where.substr(0, take));
      where.erase(0, take);
    }
  }
  lines.emplace_back("");
  lines.emplace_back("F1 or Esc goes back to the game");
  return lines;
}

}  // namespace host
