/*
 * Drives PlayControls with window commands, a lost focus and a fixed clock, then reads back the
 * pause, the panel, the volume and the speed. What it says to the player arrives through a
 * callback that the fixture stores in said and saidUntil. A real settings file in a temporary
 * directory shows which changes are written back, and comparing its whole text also proves that
 * the player's own comment line survives.
 */
#include "host/window/play_controls.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

using host::Options;
using host::SettingsFile;
using host::window::PlayControls;
using host::window::WindowKey;

class PlayControlsTest : public ::testing::Test {
 protected:
  // The file must be on disk before Load reads it. It starts with a comment and one setting, so
  // later tests can tell a value changed in place from a line added at the end.
  PlayControlsTest() : file(dir.Path("settings.conf")) {
    dir.Write("settings.conf", "# mine\nvolume = 40\n");
    file.Load();
  }
  // With no settings given, nothing can be written back. The callback captures the fixture, which
  // outlives the controls because each test keeps them in a local variable.
  PlayControls Controls(const Options& options, SettingsFile* settings = nullptr,
                        const std::string& home = "") {
    return PlayControls(options, settings, home,
                        [this](const std::string& text, std::uint64_t until) {
                          said = text;
                          saidUntil = until;
                        });
  }
  // What the pause's panel says to go on, or "" when it is not up.
  static std::string GoOn(const PlayControls& c) {
    // The size is checked before the lines are read, so an empty panel gives "" and is not
    // indexed.
    return c.Panel().size() == 2 && c.Panel()[0] == "Paused" ? c.Panel()[1] : "";
  }
  static bool HelpUp(const PlayControls& c) {
    return !c.Panel().empty() && c.Panel()[0] == "Keys and buttons";
  }

  // Declared before file because members are built in this order, and file's path comes from dir.
  test_support::TempDir dir;
  SettingsFile file;
  std::string said;
  std::uint64_t saidUntil = 0;
  // Not zero, so an end time given as a bare duration, without now added, would fail the
  // comparisons.
  std::uint64_t now = 1'000'000;
};

TEST_F(PlayControlsTest, PauseComesFromThePlayerTheFocusOrTheHelpAndOneKeyEndsAny) {
  PlayControls c = Controls(Options{}, &file);
  EXPECT_FALSE(c.Paused());
  EXPECT_TRUE(c.Panel().empty());
  c.OnKey(WindowKey::kPause, now);
  EXPECT_TRUE(c.Paused());
  EXPECT_EQ(GoOn(c), "P, Pause or pad Back goes on");
  EXPECT_TRUE(c.PanelCentred());
  c.OnKey(WindowKey::kPause, now);
  EXPECT_FALSE(c.Paused());
  EXPECT_TRUE(c.Panel().empty());

  c.FocusLost(now);
  EXPECT_TRUE(c.Paused()) << "the window lost the keyboard";
  // Help opens on top of the pause that the focus caused. The two are kept apart: closing the help
  // ends only its own pause, and the pause key is needed for the other.
  c.OnKey(WindowKey::kHelp, now);
  EXPECT_TRUE(HelpUp(c)) << "the help says it all while it is up";
  EXPECT_FALSE(c.PanelCentred());
  c.OnKey(WindowKey::kHelp, now);
  EXPECT_TRUE(c.Paused()) << "closing the help leaves the focus's pause";
  EXPECT_NE(GoOn(c), "");
  c.OnKey(WindowKey::kPause, now);
  EXPECT_FALSE(c.Paused());

  c.OnKey(WindowKey::kHelp, now);
  EXPECT_TRUE(c.Paused()) << "the help pauses";
  c.CloseHelp(now);
  EXPECT_FALSE(c.Paused()) << "and its end goes on";
  EXPECT_TRUE(c.Panel().empty());
  c.OnKey(WindowKey::kHelp, now);
  // One press has to clear both the help and its pause; had it only switched the player's pause
  // on, the game would still stand still.
  c.OnKey(WindowKey::kPause, now);
  EXPECT_FALSE(c.Paused()) << "P closes the help and goes on";
  EXPECT_TRUE(c.Panel().empty());
}

TEST_F(PlayControlsTest, TheFocusPausesOnlyWhenTheSettingSaysSo) {
  Options options;
  options.pauseOnFocusLoss = false;
  PlayControls c = Controls(options);
  c.FocusLost(now);
  EXPECT_FALSE(c.Paused());
}

TEST_F(PlayControlsTest, ThePauseSaysWhichKeysGoOn) {
  struct Case {
    bool exact;
    const char* bind;
    const char* shown;
  };
  // Exact bindings take P out of the line, and giving pad Back to the game's esc takes out pad
  // Back. With both, only Pause is left to go on with.
  for (const Case& k : {Case{true, "", "Pause or pad Back goes on"},
                        Case{false, "esc=Escape,pad:Back", "P or Pause goes on"},
                        Case{true, "esc=Escape,pad:Back", "Pause goes on"}}) {
    Options options;
    options.bindings.exact = k.exact;
    std::string error;
    if (*k.bind != '\0') {
      // Parsing adds to options.bindings, where exact is already set, so the two columns of the
      // table combine.
      ASSERT_TRUE(host::ParseBinding(k.bind, options.bindings, error));
    }
    PlayControls c = Controls(options);
    c.OnKey(WindowKey::kPause, now);
    EXPECT_EQ(GoOn(c), k.shown);
  }
}

TEST_F(PlayControlsTest, SoundAndSpeedKeysStepWithinTheirRangesSayItAndKeepIt) {
  Options options;
  // Half a step below the top: one step of ten would give 105, so the first key press already
  // tests the limit.
  options.volume = 95;
  PlayControls c = Controls(options, &file);
  EXPECT_TRUE(c.OnKey(WindowKey::kVolumeUp, now).sound);
  EXPECT_EQ(c.Volume(), 100);
  EXPECT_EQ(said, "Volume 100");
  EXPECT_EQ(saidUntil, now + PlayControls::kNoticeMicros);
  c.OnKey(WindowKey::kVolumeUp, now);
  EXPECT_EQ(c.Volume(), 100);
  c.OnKey(WindowKey::kMute, now);
  EXPECT_TRUE(c.Muted());
  EXPECT_EQ(said, "Sound off");
  // Volume was changed on its own line, while mute, which the file did not have, was added at the
  // end.
  EXPECT_EQ(dir.Read("settings.conf"), "# mine\nvolume = 100\nmute = yes\n");
  // A volume key is asking to hear it.
  c.OnKey(WindowKey::kVolumeDown, now);
  EXPECT_FALSE(c.Muted());
  EXPECT_EQ(c.Volume(), 90);
  EXPECT_EQ(dir.Read("settings.conf"), "# mine\nvolume = 90\nmute = no\n");
  // From 90, nine steps reach 0 and the other three must stay there.
  for (int i = 0; i < 12; ++i) c.OnKey(WindowKey::kVolumeDown, now);
  EXPECT_EQ(c.Volume(), 0);
  EXPECT_EQ(said, "Volume 0");

  EXPECT_TRUE(c.OnKey(WindowKey::kSlower, now).speed);
  EXPECT_EQ(c.Speed(), 75);
  EXPECT_EQ(said, "Speed 75%");
  // Speed moves in steps of 25: two of these five go from 75 to 25, and the rest stay at the
  // lowest speed.
  for (int i = 0; i < 5; ++i) c.OnKey(WindowKey::kSlower, now);
  EXPECT_EQ(c.Speed(), 25);
  c.OnKey(WindowKey::kFaster, now);
  EXPECT_EQ(c.Speed(), 50);
  // From 50, two steps reach 100, which is the top.
  for (int i = 0; i < 5; ++i) c.OnKey(WindowKey::kFaster, now);
  EXPECT_EQ(c.Speed(), 100);
  EXPECT_EQ(dir.Read("settings.conf"), "# mine\nvolume = 0\nmute = no\nspeed = 100\n");
}

TEST_F(PlayControlsTest, TheHelpFollowsWhatChangesWhileItIsUp) {
  // No settings file is passed in, so the volume of 40 expected below is the default in Options,
  // not the line in the file.
  PlayControls c = Controls(Options{});
  c.OnKey(WindowKey::kHelp, now);
  // Asks for the panel anew on each call, so it sees the text as it is after the latest key.
  auto has = [&](const std::string& text) {
    for (const std::string& line : c.Panel()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("speed 100%, volume 40"));
  c.OnKey(WindowKey::kSlower, now);
  c.OnKey(WindowKey::kMute, now);
  EXPECT_TRUE(has("speed 75%, sound off"));
}

TEST_F(PlayControlsTest, WhatCameFromTheCommandLineIsNotWrittenBack) {
  // --volume 70 for this run; the file says 40, and M changes only the mute.
  Options options;
  options.volume = 70;
  PlayControls c = Controls(options, &file);
  c.OnKey(WindowKey::kMute, now);
  c.FullscreenChanged(true);
  // Only the settings that were changed are written: mute and fullscreen are added, and the 70
  // stays out of the file.
  EXPECT_EQ(dir.Read("settings.conf"), "# mine\nvolume = 40\nmute = yes\nfullscreen = yes\n");
}

TEST_F(PlayControlsTest, SavedPathsAreSaidForAFewSecondsUnderTheHomeAsTilde) {
  PlayControls c = Controls(Options{}, nullptr, "/home/p");
  c.Saved("Saved", "/home/p/Pictures/bounce/bounce-0001.png", now);
  EXPECT_EQ(said, "Saved ~/Pictures/bounce/bounce-0001.png");
  EXPECT_EQ(saidUntil, now + PlayControls::kSavedMicros);
  // This path begins with the same letters as the home, /home/p, but lies in another directory.
  // The tilde may replace the home only where a whole directory name ends.
  c.Saved("Saved", "/home/pat/x.png", now);
  EXPECT_EQ(said, "Saved /home/pat/x.png");
  c.ShowHint(now);
  EXPECT_EQ(said, "Shift or arrow keys move the paddle; F1 for help");
  // Each kind of notice has its own duration, added to the time that was passed in.
  EXPECT_EQ(saidUntil, now + PlayControls::kHintMicros);
}

}  // namespace
