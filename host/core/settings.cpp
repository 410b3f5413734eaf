/*
 * Turns the settings text into a Settings and back again, with the table kRows tying each name in
 * the text to its setting. Reading passes each line through Lines, Cut, RowNamed and Read; writing
 * takes its values from ValueOf, either for a whole new file or for chosen lines of an existing
 * one. Lines and Cut give views into the text they are handed, so that text must outlive them, and
 * the update relies on this to find where in a line a value or comment stands.
 */
#include "host/core/settings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "host/core/pc_keys.h"

namespace host {

namespace {

struct Row {
  SettingName name;
  std::string_view text;
  std::string_view comment;  // what the value takes, for a new file
};

// The order here is the order of a new file. The bindings stay together from "left" on, because
// FormatSettings puts their shared note just before that row; an empty comment means that none is
// written after the value.
constexpr std::array<Row, 11> kRows = {{
    {SettingName::kVolume, "volume", "0 to 100; - and + in the window"},
    {SettingName::kMute, "mute", "yes or no; M in the window"},
    {SettingName::kSpeed, "speed", "percent of the PC's speed, 25 to 100; [ and ] in the window"},
    {SettingName::kFullscreen, "fullscreen", "yes or no; F11 or Alt+Enter in the window"},
    {SettingName::kPauseOnFocusLoss, "pause-on-focus-loss",
     "yes or no: pause when another window takes the keyboard"},
    {SettingName::kExactKeys, "exact-keys", "yes or no: every key as a PC keyboard sends it"},
    {SettingName::kOneSwitch, "one-switch", "yes or no: one key, button or touch plays it all"},
    {SettingName::kLeft, "left", ""},
    {SettingName::kRight, "right", ""},
    {SettingName::kEsc, "esc", ""},
    {SettingName::kSwitch, "switch", ""},
}};

constexpr std::string_view kHeader =
    "# bounce's settings, read when the window opens (runs with --headless read none).\n"
    "# A line is \"name = value\"; \"#\" starts a comment. An option on the command line\n"
    "# counts for its run only. The window writes volume, mute, speed and fullscreen back\n"
    "# here when they are changed with its keys, and leaves every other line as it is.\n"
    "# A line it cannot read keeps that setting's default, and the window says so.\n"
    "\n";

constexpr std::string_view kBindingsNote =
    "\n"
    "# The inputs that hold each action, separated by commas: a key by its KeyboardEvent.code\n"
    "# (KeyA, ArrowLeft, ShiftLeft, Space), pad: and a gamepad button (pad:A, pad:Back,\n"
    "# pad:DpadLeft, pad:StickLeft) or touch: and a zone of the page (touch:Left). An input\n"
    "# holds one action: the last line that names it takes it. switch plays with one-switch.\n";

// Gives a view into the same characters, not a copy, so a caller can still work out where the
// trimmed part lies in its line.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

const Row* RowNamed(std::string_view name) {
  for (const Row& row : kRows) {
    if (SameName(row.text, name)) return &row;
  }
  return nullptr;
}

// The result of the search is used unchecked, so every SettingName must have its row in kRows.
const Row& RowOf(SettingName name) {
  return *std::find_if(kRows.begin(), kRows.end(), [&](const Row& r) { return r.name == name; });
}

std::optional<bool> YesNo(std::string_view value) {
  for (std::string_view yes : {"yes", "true", "on", "1"}) {
    if (SameName(value, yes)) return true;
  }
  for (std::string_view no : {"no", "false", "off", "0"}) {
    if (SameName(value, no)) return false;
  }
  return std::nullopt;
}

// Plain digits only: a sign, a space or a decimal point is refused. The limit of three characters
// keeps n at 999 or less, so it cannot overflow, and it also refuses "0100", while "007" is read
// as 7.
std::optional<int> Whole(std::string_view value, int least, int greatest) {
  if (value.empty() || value.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < least || n > greatest) return std::nullopt;
  return n;
}

// Nothing for a setting that is no binding; ValueOf uses the result unchecked, and so must deal
// with all of those before it asks.
std::optional<Action> ActionOf(SettingName name) {
  switch (name) {
    case SettingName::kLeft:
      return Action::kLeft;
    case SettingName::kRight:
      return Action::kRight;
    case SettingName::kEsc:
      return Action::kEsc;
    case SettingName::kSwitch:
      return Action::kSwitch;
    default:
      return std::nullopt;
  }
}

// Reads one setting's value into `s`; on a fault gives why and leaves `s` as it was.
std::string Read(const Row& row, std::string_view value, Settings& s) {
  const std::string quoted = "'" + std::string(value) + "'";
  auto number = [&](int& field, int least, int greatest, std::string_view unit) -> std::string {
    std::string_view digits = value;
    // The unit may be left out or stand apart: for speed "75", "75%" and "75 %" all give 75. A
    // lone "%" leaves no digits, which Whole refuses.
    if (!unit.empty() && !digits.empty() && digits.back() == unit.front()) {
      digits = Trimmed(digits.substr(0, digits.size() - 1));
    }
    const auto n = Whole(digits, least, greatest);
    if (!n) {
      return std::string(row.text) + " wants a number from " + std::to_string(least) + " to " +
             std::to_string(greatest) + ", got " + quoted;
    }
    // Written only once the value has passed, so that a refused one leaves the earlier setting in
    // place.
    field = *n;
    return "";
  };
  auto flag = [&](bool& field) -> std::string {
    const auto b = YesNo(value);
    if (!b) return std::string(row.text) + " wants yes or no, got " + quoted;
    field = *b;
    return "";
  };
  switch (row.name) {
    case SettingName::kVolume:
      return number(s.volume, 0, kLoudest, "");
    case SettingName::kSpeed:
      return number(s.speed, kSlowestSpeed, kFastestSpeed, "%");
    case SettingName::kMute:
      return flag(s.mute);
    case SettingName::kFullscreen:
      return flag(s.fullscreen);
    case SettingName::kPauseOnFocusLoss:
      return flag(s.pauseOnFocusLoss);
    case SettingName::kExactKeys:
      return flag(s.bindings.exact);
    case SettingName::kOneSwitch:
      return flag(s.bindings.oneSwitch);
    default:
      break;
  }
  std::string error;
  // The settings left over are the bindings. The line is put together again with the table's
  // spelling of the name, whatever letter case the file used.
  const std::string line = std::string(row.text) + "=" + std::string(value);
  if (!ParseBinding(line, s.bindings, error)) return std::string(row.text) + ": " + error;
  return "";
}

std::string YesOrNo(bool b) { return b ? "yes" : "no"; }

std::string ValueOf(SettingName name, const Settings& s) {
  switch (name) {
    case SettingName::kVolume:
      return std::to_string(s.volume);
    case SettingName::kSpeed:
      return std::to_string(s.speed);
    case SettingName::kMute:
      return YesOrNo(s.mute);
    case SettingName::kFullscreen:
      return YesOrNo(s.fullscreen);
    case SettingName::kPauseOnFocusLoss:
      return YesOrNo(s.pauseOnFocusLoss);
    case SettingName::kExactKeys:
      return YesOrNo(s.bindings.exact);
    case SettingName::kOneSwitch:
      return YesOrNo(s.bindings.oneSwitch);
    default:
      break;
  }
  // FormatBinding's "left=A,B" as "A, B", easier to read and edit.
  const std::string line = FormatBinding(s.bindings, *ActionOf(name));
  std::string value;
  for (char c : line.substr(line.find('=') + 1)) {
    value += c;
    if (c == ',') value += ' ';
  }
  return value;
}

// A line of the text cut into its parts; `name` is empty for a blank or comment line.
struct Line {
  std::string_view name;
  std::string_view value;
  bool hasEquals = false;
  std::string_view comment;  // from the "#" on, or empty
};

Line Cut(std::string_view raw) {
  Line line;
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  // The comment is cut off before the "=" is looked for, so "# a = b" is a comment and no setting.
  // It also means that a value cannot contain "#".
  const std::size_t hash = raw.find('#');
  if (hash != std::string_view::npos) {
    line.comment = raw.substr(hash);
    raw = raw.substr(0, hash);
  }
  const std::size_t equals = raw.find('=');
  line.hasEquals = equals != std::string_view::npos;
  // Without an "=" the position is npos and the whole of what is left becomes the name, which
  // ParseSettings quotes in its complaint. Only the first "=" divides; later ones belong to the
  // value.
  line.name = Trimmed(raw.substr(0, equals));
  if (line.hasEquals) line.value = Trimmed(raw.substr(equals + 1));
  return line;
}

// Gives the lines without their "\n" but with any "\r", which Cut takes off for reading and
// UpdateSettings keeps. A final "\n" starts no further line: "a\nb\n" is two lines, and "a\n\n" is
// "a" and a blank one.
std::vector<std::string_view> Lines(std::string_view text) {
  // A byte-order mark is what some editors put first; it is no part of a name.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::optional<SettingName> SettingNamed(std::string_view name) {
  const Row* row = RowNamed(name);
  if (row == nullptr) return std::nullopt;
  return row->name;
}

// Starts from the defaults and lays each readable line over them, so a setting that is not named
// keeps its default. One bad line does not stop the reading of the rest.
Settings ParseSettings(std::string_view text, std::vector<SettingsProblem>& problems) {
  Settings settings;
  int number = 0;
  for (std::string_view raw : Lines(text)) {
    // Counted before any line is skipped, so that blanks and comments count too and the number
    // matches what an editor shows.
    ++number;
    const Line line = Cut(raw);
    // Blank, or a comment alone.
    if (line.name.empty() && !line.hasEquals) continue;
    if (!line.hasEquals) {
      problems.push_back({number, "'" + std::string(line.name) + "' is no name = value"});
      continue;
    }
    const Row* row = RowNamed(line.name);
    if (row == nullptr) {
      problems.push_back({number, "no setting named '" + std::string(line.name) + "'"});
      continue;
    }
    if (std::string why = Read(*row, line.value, settings); !why.empty()) {
      problems.push_back({number, std::move(why)});
    }
  }
  return settings;
}

std::string FormatSettings(const Settings& settings) {
  std::string text(kHeader);
  for (const Row& row : kRows) {
    if (row.name == SettingName::kLeft) text += kBindingsNote;
    std::string line = std::string(row.text) + " = " + ValueOf(row.name, settings);
    if (!row.comment.empty()) {
      // Comments line up at column 28, counted from 0: "volume = 40" is 11 characters and gets 17
      // spaces. A line of 28 or more still gets one space before its "#".
      line.resize(std::max<std::size_t>(line.size() + 1, 28), ' ');
      line += "# " + std::string(row.comment);
    }
    text += line + "\n";
  }
  return text;
}

std::string UpdateSettings(std::string_view text, const Settings& settings,
                           const std::vector<SettingName>& names) {
  // `lines` stays as the text was while `out` takes the edits. Additions go only to the end of
  // `out`, so an index into one fits the other.
  std::vector<std::string_view> lines = Lines(text);
  const bool bom = text.substr(0, 3) == "\xEF\xBB\xBF";
  // The last line of each name is the one that counts.
  std::vector<std::string> out(lines.begin(), lines.end());
  for (SettingName name : names) {
    const Row& row = RowOf(name);
    const std::string value = ValueOf(name, settings);
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const Line line = Cut(lines[i]);
      // Later matches replace earlier ones, as a later line wins in ParseSettings; changing an
      // earlier line would have no effect on the next reading.
      if (line.hasEquals && SameName(line.name, row.text)) last = i;
    }
    if (!last) {
      out.push_back(std::string(row.text) + " = " + value);
      continue;
    }
    // Only the value changes: the name as the person spelled it, the spaces and the comment
    // stay, the comment in its column where the new value leaves room.
    const std::string_view raw = lines[*last];
    const Line line = Cut(raw);
    const std::size_t equals = raw.find('=');
    // With no value there is nothing to replace, so the new one goes in right after the "=", with
    // a space put before it: "mute =" becomes "mute = yes".
    std::size_t from = equals + 1, to = from;
    if (!line.value.empty()) {
      // The value is a view into raw, so the distance between the two pointers is its offset in
      // the line.
      from = static_cast<std::size_t>(line.value.data() - raw.data());
      to = from + line.value.size();
    }
    std::string edited(raw.substr(0, from));
    if (line.value.empty()) edited += ' ';
    edited += value;
    // Without a comment, whatever follows the old value is kept, such as trailing spaces or a
    // "\r".
    std::string_view rest = raw.substr(to);
    if (!line.comment.empty()) {
      const std::size_t column = static_cast<std::size_t>(line.comment.data() - raw.data());
      // In "volume = 40  # loud" the comment is at column 13; "volume = 100" is 12 characters, so
      // it stays there. In "speed = 50 # x" it is at 11, and "speed = 100" fills those 11, so it
      // moves to 12 to keep one space.
      edited.resize(std::max(edited.size() + 1, column), ' ');
      rest = raw.substr(column);
    }
    out[*last] = edited + std::string(rest);
  }
  // Lines dropped the byte-order mark, so it is put back here. Each line gets a "\n", the last one
  // too, even where the text had none at its end.
  std::string result = bom ? "\xEF\xBB\xBF" : "";
  for (const std::string& line : out) result += line + '\n';
  return result;
}

}  // namespace host
