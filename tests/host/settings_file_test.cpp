/*
 * Checks how settings pass between a file in the user's config folder and a run: where that file
 * and the folders for saves are found, what Load makes of a missing, good, broken or unreadable
 * file, which lines Save changes, and how the command line counts over what was kept. Each
 * SettingsFile object plays one start of the program. Load comes first, Save then depends on what
 * Load found, and a second object on the same path shows what the next start would read. Problems
 * are reported on standard error, so the tests capture that and compare its text.
 */
#include "host/session/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "host/session/user_dirs.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using host::Environment;
using host::SettingName;
using host::Settings;
using host::SettingsFile;

// Standard error while `body` runs.
template <typename Body>
std::string Stderr(Body body) {
  // GoogleTest allows one capture of standard error at a time, so `body` must not start another.
  testing::internal::CaptureStderr();
  body();
  return testing::internal::GetCapturedStderr();
}

TEST(UserDirs, ReadsTheFoldersAsXdgUserDirsWritesThem) {
  struct Case {
    const char* text;
    const char* pictures;
  };
  // $HOME is replaced only where a slash follows it: "$HOME/Bilder" gives /home/p/Bilder, but
  // "$HOMEWORK/x" gives nothing. A value must be quoted and absolute once $HOME is filled in, or
  // the result is empty. Backslash escapes are undone, a slash at the end is dropped, and the last
  // line of a name wins.
  const Case cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/p/Bilder"},
      {"# comment\nXDG_VIDEOS_DIR=\"$HOME/V\"\n  XDG_PICTURES_DIR = \"/data/pics\"  \n",
       "/data/pics"},
      {"XDG_PICTURES_DIR=\"$HOME/My\\ \\\"Pics\\\"\"\n", "/home/p/My \"Pics\""},
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", "/home/p"},
      {"XDG_PICTURES_DIR=\"relative/pics\"\n", ""},
      {"XDG_PICTURES_DIR=$HOME/unquoted\n", ""},
      {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", ""},
      {"XDG_PICTURES_DIR_OLD=\"/x\"\n", ""},
      {"XDG_PICTURES_DIR=\"/first\"\r\nXDG_PICTURES_DIR=\"/second\"\r\n", "/second"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::ReadUserDirs(c.text, "XDG_PICTURES_DIR", "/home/p"), c.pictures) << c.text;
  }
}

TEST(UserDirs, SavesGoToTheBounceFoldersOfPicturesAndVideosUnlessAFolderIsGiven) {
  test_support::TempDir home;
  const Environment env = {{"HOME", home.Dir().string()}};
  const std::string h = home.Dir().string();
  // With no XDG_CONFIG_HOME the search goes to .config under the temporary home, where there is no
  // user-dirs.dirs, so the fixed names Pictures and Videos are used.
  EXPECT_EQ(host::SaveFoldersFor(env, "").pictures, h + "/Pictures/bounce") << "no user-dirs.dirs";
  EXPECT_EQ(host::SaveFoldersFor(env, "").videos, h + "/Videos/bounce");

  fs::create_directories(home.Dir() / "cfg");
  // Videos set to "$HOME/" comes out as the home folder itself. That is treated like a missing
  // entry, so the videos go to Videos/bounce and not to a bounce folder right under the home.
  home.Write("cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\nXDG_VIDEOS_DIR=\"$HOME/\"\n");
  const Environment withConfig = {{"HOME", h}, {"XDG_CONFIG_HOME", h + "/cfg"}};
  EXPECT_EQ(host::SaveFoldersFor(withConfig, "").pictures, h + "/Fotos/bounce");
  EXPECT_EQ(host::SaveFoldersFor(withConfig, "").videos, h + "/Videos/bounce")
      << "a folder turned off (the home itself) is not where files go loose";
  // A folder that is given serves for both kinds as it stands, with no "bounce" added.
  EXPECT_EQ(host::SaveFoldersFor(withConfig, "shots").pictures, "shots");
  EXPECT_EQ(host::SaveFoldersFor(withConfig, "shots").videos, "shots");
  // A relative XDG_CONFIG_HOME counts as unset.
  EXPECT_EQ(host::ConfigHome({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "cfg"}}), "/h/.config");
  // With neither variable set there is no folder to name, and the empty string tells the caller
  // so.
  EXPECT_EQ(host::ConfigHome({}), "");
}

// HOME is /nowhere, so a file in the temporary folder can only have been found through
// XDG_CONFIG_HOME. Path() builds the expected name on its own rather than asking SettingsFile. The
// fixture does not make the config folder: a test that puts a file there makes the folder first.
class SettingsFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return (dir.Dir() / "config" / "bounce" / "settings.conf").string(); }
  SettingsFile File() const {
    return SettingsFile::For({{"HOME", "/nowhere"}, {"XDG_CONFIG_HOME", dir.Path("config")}});
  }
  test_support::TempDir dir;
};

TEST_F(SettingsFileTest, TheFirstStartMakesADocumentedFileOfDefaultsAndTheNextIsNoFirst) {
  SettingsFile first = File();
  EXPECT_EQ(first.Path(), Path());
  EXPECT_EQ(Stderr([&] { first.Load(); }), "");
  EXPECT_TRUE(first.FirstStart());
  ASSERT_TRUE(fs::exists(Path()));
  EXPECT_EQ(dir.Read("config/bounce/settings.conf"), host::FormatSettings(Settings{}));
  struct stat st {};
  ASSERT_EQ(::stat(Path().c_str(), &st), 0);
  // The mask drops the file type from st_mode and leaves the permissions: the owner writes,
  // everybody reads.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  SettingsFile second = File();
  second.Load();
  EXPECT_FALSE(second.FirstStart());
}

TEST_F(SettingsFileTest, ASaveChangesItsLinesOnlyAndTheNextStartReadsThem) {
  fs::create_directories(fs::path(Path()).parent_path());
  dir.Write("config/bounce/settings.conf", "# kept\nvolume = 20  # quiet\nleft = KeyJ\n");
  SettingsFile file = File();
  file.Load();
  EXPECT_EQ(file.Kept().volume, 20);
  // The names pick the lines to write and the function changes the kept values, so the two have to
  // agree. Here "volume = 20  # quiet" becomes 30 with its comment kept, while mute has no line
  // yet and gets one at the end.
  file.Save({SettingName::kVolume}, [](Settings& s) { s.volume = 30; });
  file.Save({SettingName::kMute}, [](Settings& s) { s.mute = true; });
  EXPECT_EQ(dir.Read("config/bounce/settings.conf"),
            "# kept\nvolume = 30  # quiet\nleft = KeyJ\nmute = yes\n");
  // A fresh object has only the file to go by, so this shows what was really written and not what
  // the first object remembers.
  SettingsFile again = File();
  again.Load();
  EXPECT_EQ(again.Kept().volume, 30);
  EXPECT_TRUE(again.Kept().mute);
  EXPECT_EQ(host::FormatBinding(again.Kept().bindings, host::Action::kLeft), "left=KeyJ");
  // No temporary file is left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(fs::path(Path()).parent_path())) {
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(SettingsFileTest, ABrokenFileIsOneLineOfStandardErrorAndDefaultsForItsBadLines) {
  fs::create_directories(fs::path(Path()).parent_path());
  dir.Write("config/bounce/settings.conf",
            "volume = 55\nmute = sometimes\nspeed = \x1b[31m\nfullscreen = yes\n");
  SettingsFile file = File();
  const std::string err = Stderr([&] { file.Load(); });
  EXPECT_EQ(err, "bounce: " + Path() +
                     ": line 2: mute wants yes or no, got 'sometimes', and 1 more line; their "
                     "defaults count instead\n");
  EXPECT_EQ(file.Kept().volume, 55);
  EXPECT_FALSE(file.Kept().mute);
  EXPECT_TRUE(file.Kept().fullscreen);
  EXPECT_FALSE(file.FirstStart());
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadGivesDefaultsAndIsNeverWrittenOver) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* why;
  };
  // Opening a FIFO for reading normally blocks until somebody writes to it, so that case also
  // shows that Load does not hang at the start.
  const Case cases[] = {
      {"a folder", [](const std::string& p) { fs::create_directories(p); }, "not a regular file"},
      {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, "not a regular file"},
      {"too large",
       [](const std::string& p) {
         std::FILE* f = std::fopen(p.c_str(), "w");
         // 70000 bytes are past the limit of 64 KiB, which is 65536.
         for (int i = 0; i < 70000; ++i) std::fputc('#', f);
         std::fclose(f);
       },
       "larger than 64 KiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before left a folder, a FIFO or a file at the path, so everything goes before the
    // next one is made.
    fs::remove_all(dir.Dir() / "config");
    fs::create_directories(fs::path(Path()).parent_path());
    c.make(Path());
    SettingsFile file = File();
    const std::string err = Stderr([&] { file.Load(); });
    EXPECT_EQ(err, "bounce: cannot read the settings " + Path() + " (" + c.why +
                       "); the defaults count instead\n");
    EXPECT_EQ(file.Kept().volume, Settings{}.volume);
    // After a failed Load a Save neither writes nor complains again; the message from Load is the
    // only one.
    EXPECT_EQ(Stderr([&] { file.Save({SettingName::kVolume}, [](Settings& s) { s.volume = 1; }); }),
              "");
    // A small regular file here would mean that Save had put its own in place. The large file is
    // regular but stays over 1000 bytes. The folder and the FIFO stop at the first test, so their
    // size is never asked for.
    EXPECT_FALSE(fs::is_regular_file(Path()) && fs::file_size(Path()) < 1000)
        << "the file was replaced";
  }
}

TEST(SettingsFileWrite, AFolderThatCannotBeMadeIsSaidOnceAndThePlayGoesOn) {
  // Nobody, root included, makes a folder in /proc.
  SettingsFile file = SettingsFile::For({{"XDG_CONFIG_HOME", "/proc/self"}});
  const std::string err = Stderr([&] {
    file.Load();
    file.Save({SettingName::kVolume}, [](Settings& s) { s.volume = 1; });
    file.Save({SettingName::kMute}, [](Settings& s) { s.mute = true; });
  });
  EXPECT_TRUE(file.FirstStart());
  // rfind from position 0 can match only at the very start, which makes this a test of the prefix;
  // the system's reason after the colon is left open.
  EXPECT_EQ(err.rfind("bounce: cannot keep the settings in /proc/self/bounce/settings.conf: ", 0),
            0u)
      << err;
  // One newline in all, although a Load and two Saves came by without being able to keep anything.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(file.Kept().volume, 1) << "the run goes on with what the player set";
}

TEST_F(SettingsFileTest, ALinkedFileStaysWhereItIs) {
  fs::create_directories(fs::path(Path()).parent_path());
  dir.Write("real.conf", "volume = 10\n");
  fs::create_symlink(dir.Dir() / "real.conf", Path());
  SettingsFile file = File();
  file.Load();
  file.Save({SettingName::kVolume}, [](Settings& s) { s.volume = 90; });
  // Renaming a new file onto the path would replace the link with a plain file and leave real.conf
  // at 10, so both the link and its target are looked at.
  EXPECT_TRUE(fs::is_symlink(Path()));
  EXPECT_EQ(dir.Read("real.conf"), "volume = 90\n");
}

TEST(OptionsOverSettings, TheCommandLineCountsOverTheFileForItsRunOnly) {
  Settings kept;
  kept.volume = 80;
  kept.speed = 50;
  kept.mute = true;
  host::Options parsed;
  parsed.dir = "/found/pictures";
  // Three sources meet here: volume 20 comes from the arguments over the file's 80, speed and mute
  // come from the file as no argument names them, and the folder comes from `parsed`, since
  // neither of the others has it.
  const host::Options options =
      host::OptionsOverSettings(kept, {"--volume", "20", "--play-unfocused"}, parsed);
  EXPECT_EQ(options.volume, 20);
  EXPECT_EQ(options.speed, 50);
  EXPECT_TRUE(options.mute);
  EXPECT_FALSE(options.pauseOnFocusLoss);
  EXPECT_EQ(options.dir, "/found/pictures") << "the folder found for the run stays";
}

TEST(OptionsOverSettings, TheFilesOneSwitchLeavesAKeyScriptAsTheGamesCodes) {
  Settings kept;
  kept.bindings.oneSwitch = true;
  const std::vector<std::string> script = {"--keys", "keys.txt"};
  // One switch kept in the file does not send a script's keys through the bindings, so a player's
  // saved choice cannot alter how a script plays. Asking for it on the command line next to the
  // script does.
  EXPECT_FALSE(host::OptionsOverSettings(kept, script, {}).keysThroughBindings);
  std::vector<std::string> asked = script;
  asked.push_back("--one-switch");
  EXPECT_TRUE(host::OptionsOverSettings(kept, asked, {}).keysThroughBindings);
}

// Each switch the file keeps can be turned either way for a run, whatever the file says.
TEST(OptionsOverSettings, EachFlagOfTheFileIsTurnedEitherWayByTheCommandLine) {
  struct Flag {
    const char* name;
    std::function<void(Settings&, bool)> keep;
    std::function<bool(const host::Options&)> inForce;
    const char* on;
    const char* off;
  };
  // The last flag runs the other way round: --play-unfocused turns pause-on-focus-loss off, so its
  // "on" argument is the one with "no" in it.
  const Flag flags[] = {
      {"fullscreen", [](Settings& s, bool v) { s.fullscreen = v; },
       [](const host::Options& o) { return o.fullscreen; }, "--fullscreen", "--no-fullscreen"},
      {"mute", [](Settings& s, bool v) { s.mute = v; },
       [](const host::Options& o) { return o.mute; }, "--mute", "--no-mute"},
      {"exact-keys", [](Settings& s, bool v) { s.bindings.exact = v; },
       [](const host::Options& o) { return o.bindings.exact; }, "--exact-keys", "--no-exact-keys"},
      {"one-switch", [](Settings& s, bool v) { s.bindings.oneSwitch = v; },
       [](const host::Options& o) { return o.bindings.oneSwitch; }, "--one-switch",
       "--no-one-switch"},
      {"pause-on-focus-loss", [](Settings& s, bool v) { s.pauseOnFocusLoss = v; },
       [](const host::Options& o) { return o.pauseOnFocusLoss; }, "--no-play-unfocused",
       "--play-unfocused"},
  };
  for (const Flag& flag : flags) {
    for (const bool inFile : {false, true}) {
      Settings kept;
      flag.keep(kept, inFile);
      struct Line {
        std::vector<std::string> args;
        bool wanted;
      };
      // With no argument the file's value holds, and of two opposite arguments the later one wins.
      // With mute = yes in the file, "--mute --no-mute" ends with the sound on.
      for (const Line& line : std::vector<Line>{
               {{}, inFile},
               {{flag.on}, true},
               {{flag.off}, false},
               {{flag.off, flag.on}, true},
               {{flag.on, flag.off}, false},
           }) {
        std::string args;
        for (const std::string& a : line.args) args += a + " ";
        SCOPED_TRACE(std::string(flag.name) + " = " + (inFile ? "yes" : "no") + ", " + args);
        host::Options parsed;
        std::string error;
        ASSERT_TRUE(host::ParseOptions(line.args, parsed, error)) << error;
        EXPECT_EQ(flag.inForce(host::OptionsOverSettings(kept, line.args, parsed)), line.wanted);
      }
    }
  }
}

}  // namespace
