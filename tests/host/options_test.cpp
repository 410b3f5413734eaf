/*
 * Checks how command-line arguments become a host::Options, or a refusal with an error text. Each
 * test starts from a fresh Options and passes a list of arguments to ParseOptions, then looks at
 * the filled fields or at the exact message. Two tests walk OptionTable itself, so a row added
 * there is covered without a new case: one feeds control bytes to the rows that take a value, the
 * other looks for each row in the text of UsageText. The tests share no state, and their order
 * does not matter.
 */
#include "host/session/options.h"

#include <gtest/gtest.h>

#include "host/session/exit_statuses.h"

namespace {

// Passes many options in one call, so this also shows that an option consumes just its own
// argument and leaves the next name alone. A value that does not start with dashes, such as "d" or
// "k", is kept as given.
TEST(Options, ReadsTheHeadlessContract) {
  host::Options o;
  std::string error;
  ASSERT_TRUE(host::ParseOptions({"--headless",
                                  "--dir",
                                  "d",
                                  "--keys",
                                  "k",
                                  "--record-keys",
                                  "r",
                                  "--stop-at",
                                  "1500.25",
                                  "--screenshot",
                                  "100:a.png",
                                  "--screenshot",
                                  "7:dir:with:colons.png",
                                  "--wav",
                                  "w",
                                  "--trace",
                                  "t",
                                  "--heap",
                                  "80383",
                                  "--video",
                                  "v.webm",
                                  "--video-size",
                                  "1280x960"},
                                 o, error))
      << error;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.dir, "d");
  EXPECT_EQ(o.keysFile, "k");
  EXPECT_EQ(o.recordKeysFile, "r");
  ASSERT_TRUE(o.stopAt.has_value());
  // The argument is in milliseconds and the field in thousandths of them, so a fraction survives
  // as a whole number: 1500.25 becomes 1500250.
  EXPECT_EQ(*o.stopAt, 1500250u);
  ASSERT_EQ(o.screenshots.size(), 2u);
  // The time before the colon is scaled like --stop-at: 100 becomes 100000. Repeated --screenshot
  // options add up in the order given rather than replacing each other.
  EXPECT_EQ(o.screenshots[0].at, 100000u);
  // Only the first colon separates the time from the file, so "7:dir:with:colons.png" is time 7
  // and a name that keeps its own colons.
  EXPECT_EQ(o.screenshots[1].file, "dir:with:colons.png");
  EXPECT_EQ(o.wavFile, "w");
  EXPECT_EQ(o.traceFile, "t");
  EXPECT_EQ(o.heapBytes, 80383u);
  EXPECT_EQ(o.videoFile, "v.webm");
  EXPECT_EQ(o.videoSize, (host::VideoSize{1280, 960}));
}

// The messages are compared whole, since they are what the user reads: each names the option and,
// where a value was refused, quotes it. A change of wording or of a limit in the parser has to be
// made here too.
TEST(Options, RefusesBadInputWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  for (const auto& c : std::vector<Case>{
           {{"--frobnicate"}, "unknown option '--frobnicate' (try --help)"},
           {{"--keys"}, "option --keys needs an argument"},
           {{"--stop-at", "soon"}, "--stop-at wants milliseconds, got 'soon'"},
           {{"--screenshot", "100"}, "--screenshot wants MS:FILE, got '100'"},
           {{"--screenshot", "x:a.png"}, "--screenshot wants MS:FILE, got 'x:a.png'"},
           {{"--screenshot", "100:"}, "--screenshot wants MS:FILE, got '100:'"},
           {{"--heap", "-1"}, "--heap wants a number from 0 to 67108864, got '-1'"},
           {{"--heap", "99999999999"},
            "--heap wants a number from 0 to 67108864, got '99999999999'"},
           {{"--video", "clip.avi"},
            "--video wants a file ending in .mp4, .webm, .mkv or .gif, got 'clip.avi'"},
           {{"--video-size", "640x400"},
            "--video-size must be 4:3, as the monitor shows the picture, got '640x400'"},
           {{"--video", "a.mkv", "--video-size", "640x480"},
            "--video-size does not apply to .mkv, which keeps the VGA's 320 x 200 pixels"},
           {{"--trace", ""}, "option --trace needs a non-empty argument"},
           // What came from outside is echoed escaped, on one line.
           {{"--stop-at", "1\n2"}, "--stop-at wants milliseconds, got '1\\x0A2'"},
           {{"--video-size", "\x1b[2J"},
            "--video-size wants WIDTHxHEIGHT such as 960x720, got '\\x1B[2J'"},
           {{"--\x1b[2J"}, "unknown option '--\\x1B[2J' (try --help)"},
           {{"--volume", "101"}, "--volume wants a number from 0 to 100, got '101'"},
           {{"--scale", "0"}, "--scale wants a number from 1 to 16, got '0'"},
           {{"--bind", "left"},
            "--bind wants ACTION=INPUT,...: no '=' between an action and its inputs (as in "
            "left=ArrowLeft,pad:DpadLeft), got 'left'"},
           {{"--bind", "left=Key\x1b"},
            "--bind wants ACTION=INPUT,...: no key, pad button or touch zone named 'Key\\x1B', "
            "got 'left=Key\\x1B'"},
       }) {
    host::Options o;
    std::string error;
    EXPECT_FALSE(host::ParseOptions(c.args, o, error)) << c.args[0];
    EXPECT_EQ(error, c.error);
    // Checked apart from the text so that a case whose expected message held a raw line break
    // would fail as well.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(Options, KeysAreBoundAndTheModesSetAsTheOptionsSay) {
  struct Case {
    std::vector<std::string> args;
    // The last flag says whether key scripts pass through the bindings; it is expected true after
    // any --bind or while one switch is on, and --exact-keys alone leaves it false.
    bool exact, oneSwitch, throughBindings;
    const char* left;
    const char* right;
  };
  // Taken from DefaultBindings rather than spelled out, so new default keys do not break this
  // test. Both strings need names here because the cases keep only their c_str() pointers, which
  // must stay valid until the loop ends.
  const std::string defaultLeft = host::FormatBinding(host::DefaultBindings(), host::Action::kLeft);
  const std::string defaultRight =
      host::FormatBinding(host::DefaultBindings(), host::Action::kRight);
  for (const Case& c : std::vector<Case>{
           {{}, false, false, false, defaultLeft.c_str(), defaultRight.c_str()},
           {{"--exact-keys"}, true, false, false, defaultLeft.c_str(), defaultRight.c_str()},
           {{"--one-switch"}, false, true, true, defaultLeft.c_str(), defaultRight.c_str()},
           // The later of a flag and its --no- counts; a script is read as the game's codes
           // again once one switch is off.
           {{"--one-switch", "--no-one-switch", "--exact-keys", "--no-exact-keys"},
            false,
            false,
            false,
            defaultLeft.c_str(),
            defaultRight.c_str()},
           {{"--no-one-switch", "--one-switch"},
            false,
            true,
            true,
            defaultLeft.c_str(),
            defaultRight.c_str()},
           {{"--one-switch", "--no-one-switch", "--bind", "left=KeyJ"},
            false,
            false,
            true,
            "left=KeyJ",
            defaultRight.c_str()},
           // Each --bind in turn; the later takes an input from the earlier.
           {{"--bind", "left=KeyJ,KeyK", "--bind", "right=KeyK,pad:X"},
            false,
            false,
            true,
            "left=KeyJ",
            "right=KeyK,pad:X"},
       }) {
    host::Options o;
    std::string error;
    ASSERT_TRUE(host::ParseOptions(c.args, o, error)) << error;
    EXPECT_EQ(o.bindings.exact, c.exact);
    EXPECT_EQ(o.bindings.oneSwitch, c.oneSwitch);
    EXPECT_EQ(o.keysThroughBindings, c.throughBindings);
    EXPECT_EQ(host::FormatBinding(o.bindings, host::Action::kLeft), c.left);
    EXPECT_EQ(host::FormatBinding(o.bindings, host::Action::kRight), c.right);
  }
}

TEST(Options, EveryRowThatRefusesAValueEchoesItEscaped) {
  // One byte string with an escape sequence, both line-break characters, DEL and a byte above 7Fh,
  // so a single refusal exercises each kind of escaping.
  const std::string hostile = "\x1b[2J\n\r\x7f\xff";
  int refused = 0;
  for (const host::OptionRow& row : host::OptionTable()) {
    // A row with no value text is a plain flag and has nothing to echo.
    if (row.value.empty()) continue;
    host::Options o;
    std::string error;
    // Some options take any non-empty text, a file name for instance, and may accept even this;
    // only refusals are examined.
    if (host::ParseOptions({row.name, hostile}, o, error)) continue;
    ++refused;
    // Finding the text at position 0 with rfind makes this a test of the prefix: the message must
    // open with the option's name.
    EXPECT_EQ(error.rfind(row.name + " ", 0), 0u) << error;
    EXPECT_NE(error.find("got '\\x1B[2J\\x0A\\x0D\\x7F\\xFF'"), std::string::npos) << error;
    for (const char c : error) {
      // The cast matters where char is signed: a byte such as FFh would otherwise compare as -1
      // and look like a control character.
      EXPECT_GE(static_cast<unsigned char>(c), 0x20) << row.name << ": " << error;
    }
  }
  // Without this the test would pass with nothing checked if every row were skipped.
  EXPECT_GT(refused, 0);
}

TEST(Options, NumbersTakeTheirRangeAndStartAtTheirDefault) {
  struct Case {
    const char* name;
    // A pointer to the member, so one loop can read whichever field the option sets.
    int host::Options::*field;
    int least, greatest;
  };
  for (const Case& c : {Case{"--scale", &host::Options::scale, 1, 16},
                        Case{"--volume", &host::Options::volume, 0, 100}}) {
    // Both ends belong to the range: 1 and 16 for --scale, 0 and 100 for --volume.
    for (const int n : {c.least, c.greatest}) {
      host::Options o;
      std::string error;
      ASSERT_TRUE(host::ParseOptions({c.name, std::to_string(n)}, o, error)) << error;
      EXPECT_EQ(o.*c.field, n) << c.name;
    }
    // One step outside either end is refused: 0 and 17 for --scale, -1 and 101 for --volume.
    for (const int n : {c.least - 1, c.greatest + 1}) {
      host::Options o;
      std::string error;
      EXPECT_FALSE(host::ParseOptions({c.name, std::to_string(n)}, o, error)) << c.name << n;
    }
  }
}

TEST(Options, TheUsageFitsAnEightyColumnTerminalAndNamesEveryRow) {
  const std::string usage = host::UsageText();
  std::size_t start = 0;
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    // The length leaves out the line break, and 79 keeps the last column free, where some
    // terminals would wrap.
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
  }
  for (const host::OptionRow& row : host::OptionTable()) {
    // The spaces on both sides make the match a whole entry, so a synopsis that merely begins a
    // longer one does not count.
    EXPECT_NE(usage.find("  " + host::OptionSynopsis(row) + " "), std::string::npos) << row.name;
  }
  const std::size_t statuses = usage.find("\nexit status:\n");
  ASSERT_NE(statuses, std::string::npos);
  for (const host::ExitStatusRow& row : host::ExitStatusTable()) {
    // The search starts at the heading, so a number in the options' text above cannot stand in for
    // a status row.
    EXPECT_NE(usage.find("\n  " + row.status + " ", statuses), std::string::npos) << row.status;
  }
  EXPECT_EQ(usage.find('`'), std::string::npos) << "a code mark left in the usage";
}

}  // namespace
