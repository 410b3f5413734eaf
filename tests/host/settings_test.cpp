/*
 * Checks the settings text in both directions, on strings alone: ParseSettings reads it into
 * values and a list of problems, FormatSettings writes a whole new text, and UpdateSettings
 * changes single lines of an existing one. Reading is forgiving, so a bad line costs only its own
 * setting and is reported with its number. The last tests cover the help lines, which are built
 * from the bindings and modes in force and must fit a small window.
 */
#include "host/core/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/core/help_text.h"

namespace {

using host::Action;
using host::Input;
using host::Key;
using host::ParseSettings;
using host::SettingName;
using host::Settings;
using host::SettingsProblem;

// Without `problems` whatever was wrong with the text is dropped silently, so a test that cares
// has to pass a list. The list is replaced, not added to.
Settings Parse(const std::string& text, std::vector<SettingsProblem>* problems = nullptr) {
  std::vector<SettingsProblem> seen;
  Settings s = ParseSettings(text, seen);
  if (problems != nullptr) *problems = seen;
  return s;
}

TEST(Settings, ANewFileReadsBackAsTheSettingsItWasMadeOf) {
  Settings s;
  s.volume = 85;
  s.mute = true;
  s.fullscreen = true;
  s.pauseOnFocusLoss = false;
  s.bindings.exact = true;
  s.bindings.oneSwitch = true;
  std::string error;
  ASSERT_TRUE(host::ParseBinding("left=KeyJ,pad:X", s.bindings, error));
  std::vector<SettingsProblem> problems;
  const Settings back = ParseSettings(host::FormatSettings(s), problems);
  // GoogleTest evaluates the message only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(problems.empty()) << problems.front().what;
  EXPECT_EQ(back.volume, 85);
  EXPECT_TRUE(back.mute);
  EXPECT_TRUE(back.fullscreen);
  EXPECT_FALSE(back.pauseOnFocusLoss);
  EXPECT_TRUE(back.bindings.exact);
  EXPECT_TRUE(back.bindings.oneSwitch);
  // Bindings are compared through their text. Left was changed above and the other three were not,
  // so this covers a written binding as well as the untouched ones.
  for (const Action a : {Action::kLeft, Action::kRight, Action::kEsc, Action::kSwitch}) {
    EXPECT_EQ(host::FormatBinding(back.bindings, a), host::FormatBinding(s.bindings, a));
  }
  // The defaults' text is the defaults.
  const Settings defaults = Parse(host::FormatSettings(Settings{}));
  EXPECT_EQ(defaults.volume, Settings{}.volume);
  EXPECT_FALSE(defaults.mute);
}

TEST(Settings, ReadsWhatAPersonWritesAndLetsTheLastLineWin) {
  // The text mixes what editors leave behind: a UTF-8 byte order mark, both kinds of line end,
  // blank lines, odd spacing and letter case, and a last line with no newline. Volume is given
  // twice, and the 75 further down beats the 70.
  const Settings s = Parse(
      "\xEF\xBB\xBF# mine\r\n"
      "\r\n"
      "  Volume=70   # louder\r\n"
      "MUTE = Yes\n"
      "pause-on-focus-loss = off\n"
      "volume = 75\n"
      "right = KeyL, pad:Y\n"
      "one-switch = 1");
  EXPECT_EQ(s.volume, 75);
  EXPECT_TRUE(s.mute);
  EXPECT_FALSE(s.pauseOnFocusLoss);
  EXPECT_TRUE(s.bindings.oneSwitch);
  // A binding line replaces the action's inputs instead of adding to them, so Right Shift no
  // longer does anything once right is KeyL and pad:Y.
  EXPECT_EQ(s.bindings.ActionOf(Input::Of(Key::kShiftRight)), std::nullopt)
      << "right's keys are the line's alone";
  EXPECT_EQ(host::FormatBinding(s.bindings, Action::kRight), "right=KeyL,pad:Y");
  EXPECT_EQ(host::FormatBinding(s.bindings, Action::kLeft),
            host::FormatBinding(host::DefaultBindings(), Action::kLeft));
}

TEST(Settings, ABadLineKeepsItsDefaultAndSaysWhichLineAndWhy) {
  struct Case {
    const char* line;
    const char* what;
  };
  const Case cases[] = {
      {"volume = loud", "volume wants a number from 0 to 100, got 'loud'"},
      {"volume = 101", "volume wants a number from 0 to 100, got '101'"},
      {"volume = -1", "volume wants a number from 0 to 100, got '-1'"},
      {"volume =", "volume wants a number from 0 to 100, got ''"},
      {"mute = maybe", "mute wants yes or no, got 'maybe'"},
      {"colour = red", "no setting named 'colour'"},
      {"volume 50", "'volume 50' is no name = value"},
      {"left = KeyJ, Nowhere", "left: no key, pad button or touch zone named 'Nowhere'"},
      {"esc = Escape,", "esc: an empty input after the last comma"},
  };
  for (const Case& c : cases) {
    std::vector<SettingsProblem> problems;
    // The bad line comes second, after a good one, so the expected number 2 shows that lines are
    // counted from 1.
    const Settings s = Parse(std::string("mute = yes\n") + c.line + "\n", &problems);
    ASSERT_EQ(problems.size(), 1u) << c.line;
    EXPECT_EQ(problems[0].line, 2) << c.line;
    EXPECT_EQ(problems[0].what, c.what);
    EXPECT_EQ(s.volume, Settings{}.volume) << c.line;
    // A binding line counts as a whole or not at all: in "left = KeyJ, Nowhere" the KeyJ is valid,
    // yet left keeps its default inputs.
    EXPECT_EQ(host::FormatBinding(s.bindings, Action::kLeft),
              host::FormatBinding(host::DefaultBindings(), Action::kLeft))
        << c.line << ": the binding as it was";
    EXPECT_TRUE(s.mute) << c.line << ": the good line before it counts";
  }
}

TEST(Settings, ABinaryFileGivesDefaultsAndProblemsNeverACrash) {
  std::string garbage;
  // 131 is odd, so each run of 256 steps gives every byte value once, NUL and newline among them:
  // 7, 138, 13 and so on. The bytes are the same in every run, so a failure can be repeated.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 131 + 7) % 256);
  std::vector<SettingsProblem> problems;
  const Settings s = ParseSettings(garbage, problems);
  EXPECT_FALSE(problems.empty());
  EXPECT_EQ(s.volume, Settings{}.volume);
}

TEST(Settings, AnUpdateChangesOnlyTheNamedValuesAndKeepsTheRestAsWritten) {
  const std::string text =
      "# my settings\n"
      "Volume   =  40      # how loud\r\n"
      "\n"
      "mute = no\n"
      "volume = 45\n"
      "colour = red\n";
  Settings s;
  s.volume = 100;
  s.mute = true;
  s.fullscreen = true;
  // Mute and fullscreen differ from the text too, but only volume is named, so "mute = no" stays
  // and no fullscreen line appears. Of the two volume lines the first keeps its 40, and the
  // unknown colour line is left alone.
  EXPECT_EQ(host::UpdateSettings(text, s, {SettingName::kVolume}),
            "# my settings\n"
            "Volume   =  40      # how loud\r\n"
            "\n"
            "mute = no\n"
            "volume = 100\n"
            "colour = red\n")
      << "the last line of a name is the one that counts";
  // 100 is one character longer than 40, so one of the six spaces before the comment is given up.
  // The line keeps its CRLF end.
  EXPECT_EQ(host::UpdateSettings("Volume   =  40      # how loud\r\n", s, {SettingName::kVolume}),
            "Volume   =  100     # how loud\r\n")
      << "the comment stays in its column";
  // A name with no value after it still counts as the setting's line and is filled in where it
  // stands.
  EXPECT_EQ(host::UpdateSettings("mute =\nvolume=1# x\n", s,
                                 {SettingName::kMute, SettingName::kFullscreen}),
            "mute = yes\nvolume=1# x\nfullscreen = yes\n")
      << "a missing line comes at the end";
  EXPECT_EQ(host::UpdateSettings("", s, {SettingName::kVolume}), "volume = 100\n");
}

TEST(Settings, NamesAreTheTextsOwnLetterCaseAside) {
  struct Case {
    const char* name;
    std::optional<SettingName> setting;
  };
  // The whole name has to match: "pause" is only the start of one, and "volume " with its space is
  // not trimmed, so a caller must cut the spaces off first.
  for (const Case& c :
       {Case{"volume", SettingName::kVolume},
        Case{"Pause-On-Focus-Loss", SettingName::kPauseOnFocusLoss},
        Case{"one-switch", SettingName::kOneSwitch}, Case{"switch", SettingName::kSwitch},
        Case{"pause", std::nullopt}, Case{"", std::nullopt}, Case{"volume ", std::nullopt}}) {
    EXPECT_EQ(host::SettingNamed(c.name), c.setting) << "'" << c.name << "'";
  }
}

TEST(HelpText, FitsTheSmallestWindowAndSaysWhatPlaysNow) {
  host::HelpState state;
  state.settingsWhere = "~/.config/a-rather-long-folder-name/bounce/settings.conf";
  std::string error;
  ASSERT_TRUE(host::ParseBinding("left=KeyJ,ArrowUp,Digit4,pad:X,pad:Y,pad:LeftShoulder,touch:Left",
                                 state.bindings, error));
  state.volume = 70;
  const std::vector<std::string> lines = host::HelpLines(state);
  std::string all;
  for (const std::string& line : lines) {
    // This limit and the long folder name pull against each other: the path has to be broken over
    // lines, but the search for the name with its slash below fails if the break falls inside it.
    EXPECT_LE(line.size(), host::kHelpColumns) << "'" << line << "'";
    all += line + "\n";
  }
  EXPECT_LE(lines.size(), 28u) << all;
  // Inputs appear under readable names in the order they were bound, and "pad" is said once for
  // the buttons that follow each other: pad:X, pad:Y, pad:LeftShoulder becomes "pad X, Y, LB".
  EXPECT_NE(all.find("Left    J, Up arrow, 4, pad X, Y, LB"), std::string::npos) << all;
  EXPECT_EQ(all.find("touch"), std::string::npos) << "the window has no touch zones";
  EXPECT_NE(all.find("volume 70"), std::string::npos) << all;
  EXPECT_NE(all.find("M - +"), std::string::npos) << all;
  EXPECT_NE(all.find("a-rather-long-folder-name/"), std::string::npos) << all;
}

TEST(HelpText, FollowsTheModes) {
  struct Case {
    const char* name;
    bool exact;
    bool oneSwitch;
    const char* has;
    const char* hasNot;
  };
  // Each mode is checked by a row it must show and a text it must not. The spaces after "Right"
  // make it match the row's label and not a key's name such as Right Shift.
  const Case cases[] = {
      {"exact keys", true, false, "Left    Left Shift, pad d-pad left", "M - +"},
      {"one switch", false, true, "Switch  Left Shift, Left arrow, A,", "Right   "},
      {"defaults", false, false, "P       pause (also Pause, pad Back)", "Switch"},
  };
  for (const Case& c : cases) {
    host::HelpState state;
    state.bindings.exact = c.exact;
    state.bindings.oneSwitch = c.oneSwitch;
    state.mute = true;
    std::string all;
    for (const std::string& line : host::HelpLines(state)) all += line + "\n";
    EXPECT_NE(all.find(c.has), std::string::npos) << c.name << "\n" << all;
    EXPECT_EQ(all.find(c.hasNot), std::string::npos) << c.name << "\n" << all;
    EXPECT_NE(all.find("sound off"), std::string::npos) << c.name;
  }
  // A pad's Back given to the game no longer pauses.
  host::HelpState state;
  std::string error;
  ASSERT_TRUE(host::ParseBinding("esc=Escape,pad:Back", state.bindings, error));
  std::string all;
  for (const std::string& line : host::HelpLines(state)) all += line + "\n";
  // The bracket closing straight after "Pause" is what shows that pad Back has left this row,
  // which in the defaults case reads "(also Pause, pad Back)".
  EXPECT_NE(all.find("P       pause (also Pause)"), std::string::npos) << all;
  EXPECT_NE(all.find("Esc     Esc, pad Back"), std::string::npos) << all;
}

}  // namespace
