/*
 * Turns the command line into an Options struct and writes the --help text, both from one table of
 * rows. A row pairs the texts about an option with an apply function, which checks the value and
 * stores it in Options or says what is wrong with it. ParseOptions finds the row for each
 * argument, hands it the value, and looks at combinations of options only after the last argument.
 * UsageText walks the same rows, then the keys and the exit statuses, and lays them out in two
 * columns. The table is built once, at the first call that needs it, and is shared by both paths.
 */
#include "host/session/options.h"

#include <cctype>
#include <limits>
#include <string>
#include <utility>

#include "host/core/player_keys.h"
#include "host/core/replay.h"
#include "host/core/speaker_stream.h"
#include "host/session/exit_statuses.h"
#include "host/session/key_script.h"
#include "host/session/report.h"
#include "host/session/video_request.h"

namespace host {

namespace {

// Takes decimal digits alone: a sign, a space or an empty text is refused. `value` is written only
// on success, so a caller's number survives a bad text.
bool ParseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& value) {
  // Nineteen digits are at most 9999999999999999999, below 2^64 - 1 (18446744073709551615), so the
  // sum in the loop cannot wrap and needs no check at each step. Leading zeros count as digits
  // too, so twenty zeros are refused.
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    // The cast matters where char is signed: a byte above 127 would reach isdigit as a negative
    // number, which is undefined behaviour.
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // The bound is compared once, after the whole number is known; the length limit above has made
  // sure that v is the true number.
  if (v > max) return false;
  value = v;
  return true;
}

// Makes the reader of an option without a value. The pointer to member picks the field and `value`
// is what the option stores there, so one helper serves both a switch that turns a field on and a
// row that turns it off. The text argument is ignored, and the reader cannot fail.
OptionReader Flag(bool Options::*field, bool value = true) {
  return {.apply = [field, value](const std::string&, Options& o, std::string&) {
    o.*field = value;
    return true;
  }};
}

// A mode of the bindings, switched on or off.
OptionReader BindingsFlag(bool Bindings::*field, bool value) {
  // The same as Flag, one level deeper: the member belongs to the Bindings inside Options, which a
  // pointer to a member of Options cannot name directly.
  return {.apply = [field, value](const std::string&, Options& o, std::string&) {
    o.bindings.*field = value;
    return true;
  }};
}

// The row that undoes a flag for one run, over the settings file that turned it on.
OptionRow Negation(const std::string& flag, const std::string& help, OptionReader read) {
  // Drops the two leading dashes before adding its own prefix: "--mute" gives "mute", then
  // "--no-mute". The flag must therefore be passed with its dashes. The row has no value name, so
  // ParseOptions takes no argument for it.
  return {.name = "--no-" + flag.substr(2),
          .help = help,
          .details = "Undoes what `" + flag + "` or the settings file set, for this run.",
          .read = std::move(read)};
}

// Stores the text unchecked; ParseOptions has already refused an empty value. A second use of the
// same option replaces the first.
OptionReader Text(std::string Options::*field) {
  return {.apply = [field](const std::string& v, Options& o, std::string&) {
    o.*field = v;
    return true;
  }};
}

// A whole number from `least` to `greatest`, its default the one Options starts with.
template <typename T>
OptionReader Number(T Options::*field, std::uint64_t least, std::uint64_t greatest) {
  // This one string goes into the texts and into the error message, so the two cannot disagree
  // about the limits.
  const std::string range = std::to_string(least) + " to " + std::to_string(greatest);
  // The default shown is read from a fresh Options, so changing the initializer in the struct
  // changes the texts as well. The lambda copies the field, the limits and the range, because it
  // outlives this call inside the table.
  return {.range = range,
          .shownDefault = std::to_string(Options{}.*field),
          .apply = [=](const std::string& v, Options& o, std::string& wrong) {
            std::uint64_t n = 0;
            // ParseUnsigned holds the upper limit and the second test the lower one. For --speed
            // 20 the parse succeeds, as 20 is not above 100, but 20 < 25 refuses it, and the user
            // reads "--speed wants a number from 25 to 100, got '20'".
            if (!ParseUnsigned(v, greatest, n) || n < least) {
              wrong = "wants a number from " + range;
              return false;
            }
            // The cast loses nothing as long as `greatest` fits in T, which each new row must see
            // to: the largest here is 64 << 20 = 67108864, stored in a 32-bit field.
            o.*field = static_cast<T>(n);
            return true;
          }};
}

// The order of the rows is the order of --help. A row with a `value` name makes ParseOptions
// consume the next argument; one without it is a flag. Limits are put into the texts from their
// constants, so a changed constant needs no edit here.
std::vector<OptionRow> MakeOptionTable() {
  // A shift by 20 divides by 1048576, bytes to MiB, rounding down; the text is exact only while
  // the limit is a whole number of MiB.
  const std::string mib = std::to_string(kMaxKeyScriptBytes >> 20);
  return {
      {.name = "--headless",
       .help = "run without a window or sound device, as fast as possible",
       .details = "A run with the same pictures and the same key script gives the same trace, "
                  "screenshots and sound every time. On a terminal it shows how far it is on "
                  "standard error (virtual time, speed, the outputs' sizes), four times a second "
                  "at most; not when standard error is a file or a pipe. It reads no settings "
                  "file.",
       .read = Flag(&Options::headless)},
      {.name = "--dir",
       .value = "DIR",
       .help = "the game's current directory, used as it is (without it: the current directory "
               "when it holds a picture, else the installed pictures)",
       .read = {.apply =
                    [](const std::string& v, Options& o, std::string&) {
                      o.dir = v;
                      // Kept apart from the path because `dir` starts as ".", so the path alone
                      // cannot tell a user who asked for the current directory from one who said
                      // nothing.
                      o.dirGiven = true;
                      return true;
                    }}},
      {.name = "--keys",
       .value = "FILE",
       .help = "scripted keyboard: lines of 'MS CODE' (CODE two hex digits)",
       .details = "From virtual time MS milliseconds (a fraction allowed) port 60h holds the byte "
                  "CODE (`2A` Left Shift down, `AA` its release, `36` and `B6` Right Shift, `01` "
                  "Esc). Blank lines and `#` comments are allowed; times must not decrease, up to "
                  "18446744073709551.615 ms (2^64 - 1 µs, the virtual clock's last moment). A "
                  "file or a pipe of up to " +
                  mib + " MiB with lines of up to " + std::to_string(kMaxKeyLineBytes) +
                  " bytes; a UTF-8 byte-order mark and line ends of CR LF or CR CR LF are taken.",
       .read = Text(&Options::keysFile)},
      {.name = "--record-keys",
       .value = "FILE",
       .help = "write every code that reached port 60h in the `--keys` format",
       .details = "Replaying it reproduces the run exactly.",
       .read = Text(&Options::recordKeysFile)},
      {.name = "--record-replay",
       .value = "FILE",
       .help = "write the run as a replay: its pictures' SHA-256, its heap, every code that "
               "reached port 60h and a checkpoint of what was seen and heard every second",
       .details = "A replay is also a `--keys` script. Written whole when the run ends, however "
                  "it ends; in the window F9 saves the run so far as well. A run that goes on "
                  "past " +
                  std::to_string(kMaxReplayLength / 3600000000) +
                  " hours of virtual time is more than a replay holds: nothing is kept past "
                  "it, and the output is lost (status 74).",
       .read = Text(&Options::recordReplayFile)},
      {.name = "--replay",
       .value = "FILE",
       .help = "play a replay: its keys at their moments, over its heap, until its end",
       .details = "Refused with status 2 before anything runs when it is not a whole replay "
                  "of this format (truncated, corrupted, of a newer format, larger than " +
                  std::to_string(kMaxReplayBytes >> 20) + " MiB or longer than " +
                  std::to_string(kMaxReplayLength / 3600000000) +
                  " hours of play), or when the pictures found are not the ones it was made "
                  "over, which are named with both hashes. In the window it plays in real "
                  "time with a progress bar that seeks; a key that reaches the game takes over. "
                  "A run that differs from it is said in one line, and the play goes on.",
       .read = Text(&Options::replayFile)},
      {.name = "--verify",
       .help = "with `--headless --replay`, compare every checkpoint of the run with the replay's",
       .details = "One line and status 0 when all are alike; otherwise the first frame that "
                  "differs, its number and moment, and what differs (picture, colours, sound), "
                  "and status " +
                  std::to_string(kStatusReplayDiffers) + ".",
       .read = Flag(&Options::verify)},
      {.name = "--stop-at",
       .value = "MS",
       .help =
           "switch off at virtual time MS ms (exit status " + std::to_string(kStopAtStatus) + ")",
       .read = {.apply =
                    [](const std::string& v, Options& o, std::string& wrong) {
                      // Parsed into a local first, so that a bad text leaves `stopAt` unset. Being
                      // optional, the field tells a moment that was given from none at all.
                      platform::Micros t = 0;
                      if (!ParseMillis(v, t)) {
                        wrong = "wants milliseconds";
                        return false;
                      }
                      o.stopAt = t;
                      return true;
                    }}},
      {.name = "--screenshot",
       .value = "MS:FILE",
       .help = "PNG of the display at the first retrace start at or after MS",
       .details = "The 320 × 200 pixels in RGB, black outside mode 13h. A moment that the run "
                  "reaches with no retrace after it (`--stop-at 4001 --screenshot 4000:x.png`) "
                  "takes the frame shown then, the one of the retrace before it.",
       .repeatable = true,
       .read = {.apply =
                    [](const std::string& v, Options& o, std::string& wrong) {
                      // The first colon divides the value, so the file name may hold more of them:
                      // "4000:a:b.png" is the moment 4000 and the file "a:b.png".
                      const auto colon = v.find(':');
                      platform::Micros t = 0;
                      // The missing colon is tested first, since the other two tests use its
                      // position. The second refuses an empty file name: in "4000:" the colon is
                      // at 4, and 4 + 1 reaches the size of 5.
                      if (colon == std::string::npos || colon + 1 >= v.size() ||
                          !ParseMillis(v.substr(0, colon), t)) {
                        wrong = "wants MS:FILE";
                        return false;
                      }
                      // Each use adds a request instead of replacing the last one. They stay in
                      // the order of the command line, which need not be the order of their
                      // moments.
                      o.screenshots.push_back({t, v.substr(colon + 1)});
                      return true;
                    }}},
      {.name = "--wav",
       .value = "FILE",
       .help = "the speaker's sound, 16-bit mono " + std::to_string(kSoundRate) + " Hz",
       .details = "PCM WAV, written two seconds at a time (memory stays flat however long the "
                  "run) with its header made true after every block; past 4 GiB (about 12 "
                  "hours) the file is made RF64 when the run ends. On a disk the silence of "
                  "the speaker at rest is left out as holes, which read as zeros: an hour is "
                  "345.6 MB that take some 56 MB of the disk. A pipe gets the sizes 0xFFFFFFFF "
                  "of a stream of unknown length.",
       .read = Text(&Options::wavFile)},
      {.name = "--trace",
       .value = "FILE",
       .help = "JSON Lines event log",
       .details = "The `mode`, `speaker` (`hz`, 0 when silent), `key` and `exit` events, each "
                  "with `t`, its virtual time in microseconds.",
       .read = Text(&Options::traceFile)},
      {.name = "--video",
       .value = "FILE",
       .help = "the run as a video: `.mp4` (H.264, AAC), `.webm` (VP9, Opus), `.mkv` (lossless "
               "FFV1 at 320 x 200, FLAC) or `.gif`, by the file's extension",
       .read = {.apply =
                    [](const std::string& v, Options& o, std::string& wrong) {
                      // An unknown extension is refused here, before the name is stored. The check
                      // of --video-size at the end of ParseOptions relies on that when it
                      // dereferences the format of `videoFile`.
                      if (!VideoFormatFor(v)) {
                        wrong = "wants a file ending in .mp4, .webm, .mkv or .gif";
                        return false;
                      }
                      o.videoFile = v;
                      return true;
                    }}},
      {.name = "--video-size",
       .value = "WxH",
       .help = "the picture size of `.mp4`, `.webm` and `.gif`, and of the window's F10 "
               "recordings",
       .details = "Not for `.mkv`, which keeps the VGA's 320 × 200 pixels.",
       .read = {.range = VideoSizeRange(),
                .shownDefault = ToString(DefaultVideoSize(VideoFormat::kMp4)) + ", or " +
                                ToString(DefaultVideoSize(VideoFormat::kGif)) + " for `.gif`",
                .apply =
                    [](const std::string& v, Options& o, std::string& wrong) {
                      VideoSize size;
                      // `wrong` is handed on for the parser to fill in. The size goes to a local,
                      // so `videoSize` is set only by a good value.
                      if (!ParseVideoSize(v, size, wrong)) return false;
                      o.videoSize = size;
                      return true;
                    }}},
      {.name = "--heap",
       .value = "BYTES",
       .help = "size of the DOS heap",
       .details = "The game needs 80384.",
       .read =
           [] {
             // Starts from the ordinary number reader, for its range, default and checks, and
             // wraps only its apply. The limit is 64 MiB.
             OptionReader read = Number(&Options::heapBytes, 0, 64u << 20);
             // The capture copies the old function before the assignment replaces it. Captured by
             // reference, the new function would call itself without end.
             read.apply = [number = read.apply](const std::string& v, Options& o, std::string& w) {
               // Marks that the option was used, even with the default size, since --replay
               // refuses any --heap. It is set before the number is checked, which makes no
               // difference to a run, as ParseOptions fails on a bad number.
               o.heapGiven = true;
               return number(v, o, w);
             };
             return read;
           }()},
      {.name = "--scale",
       .value = "N",
       .help = "window size as N times 320 x 240, never larger than the screen",
       .read = Number(&Options::scale, 1, 16)},
      {.name = "--fullscreen",
       .help = "start in desktop fullscreen",
       .read = Flag(&Options::fullscreen)},
      Negation("--fullscreen", "start in a window", Flag(&Options::fullscreen, false)),
      {.name = "--mute", .help = "no sound", .read = Flag(&Options::mute)},
      Negation("--mute", "sound, at the volume set", Flag(&Options::mute, false)),
      {.name = "--volume",
       .value = "N",
       .help = "sound volume",
       .details = "In the window - and + change it in steps of 10, and M mutes and unmutes.",
       .read = Number(&Options::volume, 0, 100)},
      {.name = "--speed",
       .value = "PERCENT",
       .help = "the window plays slower than the PC: its virtual clock runs at this share of the "
               "wall's",
       .details = "Tones keep their pitch and last longer in proportion. In the window [ and ] "
                  "change it in steps of 25. The game sees the same virtual moments at any "
                  "speed, so `--record-keys`, a replay and a recording are the same as at 100%. "
                  "A headless run runs as fast as it can whatever it is.",
       .read = Number(&Options::speed, 25, 100)},
      {.name = "--play-unfocused",
       .help = "the window plays on when another window takes the keyboard",
       .details = "Without it the window pauses then, until P, Pause or a gamepad's Back.",
       .read = Flag(&Options::pauseOnFocusLoss, false)},
      Negation("--play-unfocused", "the window pauses when another window takes the keyboard",
               Flag(&Options::pauseOnFocusLoss, true)),
      {.name = "--shots-dir",
       .value = "DIR",
       .help = "where the window saves F12's pictures, F10's recordings and F9's replays",
       .details =
           "Without it pictures go to the Pictures folder, recordings and replays to the "
           "Videos folder (xdg-user-dirs' `user-dirs.dirs`, else `~/Pictures` and `~/Videos`), "
           "each in a `bounce` folder made when it is first needed.",
       .read = Text(&Options::shotsDir)},
      {.name = "--exact-keys",
       .help = "every key reaches the game as a PC keyboard sends it, but the function keys "
               "and Pause",
       .details = "Without it the arrow keys and A and D also hold the Shift keys, and P, M, - "
                  "and + are the window's (see the keys). Gamepads keep their bindings.",
       .read = BindingsFlag(&Bindings::exact, true)},
      Negation("--exact-keys", "the arrow keys and A and D also hold the Shift keys",
               BindingsFlag(&Bindings::exact, false)),
      {.name = "--one-switch",
       .help = "one key, button or touch plays the whole game",
       .details = "While it is held the paddle moves, and each new press goes the other way "
                  "from the last, left first. Every input of left, right and switch (see "
                  "`--bind`) is that one switch; Esc stays Esc. A headless run reads its `--keys` "
                  "script as the keyboard's keys through it, and `--record-keys` writes the "
                  "Shift codes that the game saw.",
       .read = BindingsFlag(&Bindings::oneSwitch, true)},
      Negation("--one-switch", "left and right have inputs of their own",
               BindingsFlag(&Bindings::oneSwitch, false)),
      {.name = "--bind",
       .value = "ACTION=INPUTS",
       .help = "the keys, gamepad buttons and touch zones that hold left, right, esc or switch, "
               "in place of its own",
       .details = "INPUTS are names separated by commas: a key's `KeyboardEvent.code` (`KeyJ`, "
                  "`ArrowUp`, `ShiftLeft`, `Space`), `pad:` and a button (`A`, `B`, `X`, `Y`, "
                  "`Back`, `Start`, `LeftShoulder`, `RightShoulder`, `DpadLeft`, `DpadRight`, "
                  "`StickLeft`, `StickRight`, ...) or `touch:Left`, `touch:Esc`, `touch:Right` "
                  "for the page. An input holds one action only, and a key bound to one is no "
                  "longer the window's; Left Shift, Right Shift and Esc reach the game only "
                  "through their bindings. A headless run reads its `--keys` script as the "
                  "keyboard's keys through them. At the start the actions have the keys, "
                  "buttons and touch zones of the keys table, and switch has Space and a pad's "
                  "A.",
       .repeatable = true,
       .read = {.apply =
                    [](const std::string& v, Options& o, std::string& wrong) {
                      std::string error;
                      // Works on the bindings as they stand, so several --bind options apply one
                      // after another, over the defaults or whatever the caller had put in
                      // `options`.
                      if (!ParseBinding(v, o.bindings, error)) {
                        // The names it quotes are the user's, made safe for one line.
                        wrong = "wants ACTION=INPUT,...: " + Printable(error);
                        return false;
                      }
                      // Set at once, and nothing in this parser clears it: a later --no-one-switch
                      // leaves a key script read through the bindings.
                      o.keysThroughBindings = true;
                      return true;
                    }}},
      {.name = "--help",
       .alias = "-h",
       .help = "print this usage and exit",
       .read = Flag(&Options::help)},
      {.name = "--version", .help = "print the version and exit", .read = Flag(&Options::version)},
  };
}

// Words of `text` in lines of at most `width` characters (a longer word stands alone).
std::vector<std::string> Wrap(const std::string& text, std::size_t width) {
  // Begins with one empty line, so the result has at least one element even for an empty text, and
  // lines.back() below is valid from the start.
  std::vector<std::string> lines(1);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t space = text.find(' ', at);
    const std::size_t end = space == std::string::npos ? text.size() : space;
    const std::string word = text.substr(at, end - at);
    // Steps over the space. After the last word this is one past the size, which ends the loop.
    at = end + 1;
    // Two spaces in a row, or one at the start, give an empty word; skipping it leaves single
    // spaces between words.
    if (word.empty()) continue;
    std::string& line = lines.back();
    if (line.empty()) {
      // The first word is taken whatever its length; without this case it would be given a leading
      // space.
      line = word;
    } else if (line.size() + 1 + word.size() <= width) {
      // The 1 is the joining space. With a width of 55, a line of 50 takes a word of 4 (50 + 1 + 4
      // = 55), while a word of 5 starts a new line.
      line += " " + word;
    } else {
      // Adding to the vector may move its elements, so `line` must not be used after this; the
      // next round takes the reference anew.
      lines.push_back(word);
    }
  }
  return lines;
}

// One entry of the usage: `name` in a column of its own, `text` wrapped beside it.
std::string UsageEntry(const std::string& name, const std::string& text) {
  // The text column is 79 - 24 = 55 wide, which keeps a full line within an 80-column terminal
  // without touching its last column.
  constexpr std::size_t kIndent = 24;
  constexpr std::size_t kWidth = 79;
  std::string entry = "  " + name;
  const auto lines = Wrap(text, kWidth - kIndent);
  // The 1 keeps at least one space between the columns. "  --volume N" is 12 long and gets 12
  // spaces; a name of 21 makes 23 and gets one; a name of 22 makes 24, so its text starts on the
  // next line.
  if (entry.size() + 1 > kIndent)
    entry += "\n" + std::string(kIndent, ' ');
  else
    entry += std::string(kIndent - entry.size(), ' ');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The first line already has its indent, from the padding or the line break above. Wrap gives
    // at least one line, so an entry ends with a line break even when its text is empty.
    if (i > 0) entry += std::string(kIndent, ' ');
    entry += lines[i] + "\n";
  }
  return entry;
}

// The texts' `code` marks left out.
std::string Plain(const std::string& text) {
  // Removes each backquote and keeps what stands between them. UsageText does this before
  // wrapping, so the marks take no part in the line widths.
  std::string plain;
  for (char c : text) {
    if (c != '`') plain += c;
  }
  return plain;
}

}  // namespace

// A local static is built at the first call and lives until the program ends, so references and
// pointers to its rows, like the one ParseOptions keeps, stay valid.
const std::vector<OptionRow>& OptionTable() {
  static const std::vector<OptionRow> table = MakeOptionTable();
  return table;
}

// The alias comes last, after the value's name if there is one. UsageEntry uses the result as its
// left column, so a long value name can push the help text to a line of its own.
std::string OptionSynopsis(const OptionRow& row) {
  std::string synopsis = row.name;
  if (!row.value.empty()) synopsis += " " + row.value;
  if (!row.alias.empty()) synopsis += ", " + row.alias;
  return synopsis;
}

// Either part may be missing: a range alone gives "(1 to 16)", a default alone "(default 3)". Rows
// made by Flag or Text have neither, and the empty result tells the caller to add no space.
std::string OptionLimits(const OptionRow& row) {
  const OptionReader& r = row.read;
  if (r.range.empty() && r.shownDefault.empty()) return "";
  std::string limits = r.range;
  if (!r.shownDefault.empty())
    limits += (limits.empty() ? "default " : ", default ") + r.shownDefault;
  return "(" + limits + ")";
}

// Options, keys and exit statuses all go through UsageEntry, so the three parts share one column.
// Changing the indent there moves them together.
std::string UsageText() {
  std::string text = "usage: bounce [options]\n";
  for (const OptionRow& row : OptionTable()) {
    const std::string limits = OptionLimits(row);
    // The limits are joined to the help before wrapping, so they flow on as part of the sentence
    // and may break across lines.
    text += UsageEntry(OptionSynopsis(row), Plain(row.help + (limits.empty() ? "" : " " + limits)));
  }
  text += "keys:\n";
  for (const PlayerKey& key : kPlayerKeys) {
    std::string action = key.action;
    // `pad` is a C string whose first character is read here, so a key with no gamepad button
    // needs an empty string there, not a null pointer.
    if (*key.pad != '\0') action += "; on a gamepad: " + std::string(key.pad);
    text += UsageEntry(key.keyboard, Plain(action));
  }
  text += "exit status:\n";
  for (const ExitStatusRow& row : ExitStatusTable()) {
    text += UsageEntry(row.status, Plain(row.help));
  }
  return text;
}

// Applies the arguments from left to right straight into `options`, over what the caller put
// there, so a later option overrides an earlier one. On failure the options already read stay
// applied; the caller must not use `options` after a false return.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  // The command line's last word on one switch. A settings file's one switch is the window's
  // keys' only: a key script stays the game's codes unless the command line turns it on.
  bool oneSwitchSaid = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const OptionRow* row = nullptr;
    for (const OptionRow& r : OptionTable()) {
      // The test for an empty alias is needed: without it an empty argument would equal the
      // missing alias of nearly every row instead of being reported as unknown.
      if (arg == r.name || (!r.alias.empty() && arg == r.alias)) row = &r;
    }
    if (row == nullptr) {
      error = "unknown option '" + Printable(arg) + "' (try --help)";
      return false;
    }
    std::string value;
    // An option that takes a value takes the next argument whatever it looks like: in "--wav
    // --mute" the file is named "--mute" and the sound stays on.
    if (!row->value.empty()) {
      if (i + 1 >= args.size()) {
        error = "option " + arg + " needs an argument";
        return false;
      }
      // Moves the loop's own index, so the value is not read again as an option.
      value = args[++i];
      // A shell variable that is unset but quoted arrives as an empty argument. Refusing it here
      // matters because an empty file name in Options means that the option was not given.
      if (value.empty()) {
        error = "option " + arg + " needs a non-empty argument";
        return false;
      }
    }
    std::string wrong;
    // For a flag `value` is still empty here. The reader fills in `wrong` without the option's
    // name, which is put in front of it below.
    if (!row->read.apply(value, options, wrong)) {
      // The value as it came, made safe for one line.
      error = row->name + " " + wrong + ", got '" + Printable(value) + "'";
      return false;
    }
    // Read back after the row has been applied, so the last of the two options counts. Since only
    // these two names reach this line, a mode already on in `options` when the call began does not
    // count by itself.
    if (row->name == "--one-switch" || row->name == "--no-one-switch") {
      oneSwitchSaid = options.bindings.oneSwitch;
    }
  }
  // Done after the loop, when the last word is known: "--one-switch --no-one-switch" must not turn
  // it on. It only ever sets the field, so what --bind asked for remains.
  if (oneSwitchSaid) options.keysThroughBindings = true;
  // Lets each check below set the message and return false in one statement.
  const auto refuse = [&](const std::string& why) {
    error = why;
    return false;
  };
  // The combinations are checked after the loop because options may come in any order: --verify
  // may stand before the --replay it needs.
  if (options.verify && options.replayFile.empty()) return refuse("--verify needs --replay FILE");
  if (options.verify && !options.headless) {
    return refuse("--verify needs --headless (the window says where a replay differs as it plays)");
  }
  if (!options.replayFile.empty() && !options.keysFile.empty()) {
    return refuse("--replay and --keys both give the keys: give one");
  }
  // Tests the mark and not the size, so naming even the default size is refused together with a
  // replay.
  if (!options.replayFile.empty() && options.heapGiven) {
    return refuse("--replay plays over the heap its replay was made with: leave out --heap");
  }
  // The order of the tests matters: the format is dereferenced only when there is a file name, and
  // --video has stored only names whose format is known. A size without --video passes, as it also
  // serves the window's recordings.
  if (options.videoSize && !options.videoFile.empty() &&
      !TakesVideoSize(*VideoFormatFor(options.videoFile))) {
    error = "--video-size does not apply to .mkv, which keeps the VGA's 320 x 200 pixels";
    return false;
  }
  return true;
}

}  // namespace host
