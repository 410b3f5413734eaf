#pragma once

namespace host {

// A player's keys, on the keyboard, the page's touch screen and a gamepad, and what each does.
// --help, the man page and the README all show this one table (make docs).
struct PlayerKey {
  const char* keyboard;
  const char* touch;   // empty where the page has no touch key for it
  const char* pad;     // empty where no gamepad button does it
  const char* action;  // a few words, for --help
  const char* more;    // what the man page and the README add to `action`, or empty
};

inline constexpr PlayerKey kPlayerKeys[] = {
    {"Left Shift, the left arrow or A (held)", "◀ Left (held)",
     "d-pad left, left stick left, left shoulder (held)", "the paddle moves left", ""},
    {"Right Shift, the right arrow or D (held)", "Right ▶ (held)",
     "d-pad right, left stick right, right shoulder (held)", "the paddle moves right", ""},
    {"Esc", "Esc", "Start or B", "the colours fade out and the game ends", ""},
    {"P or Pause", "", "Back", "pauses and goes on",
     "where the run stood, to the microsecond: virtual time stands still, the speaker is "
     "silent and \"Paused\" is shown over the picture. The window also pauses when it loses the "
     "focus, unless `--play-unfocused` or the settings say otherwise. With `--exact-keys` P is "
     "the game's"},
    {"F1", "", "", "shows the keys, the buttons and the settings, and pauses",
     "until F1 or Esc closes it"},
    {"M", "", "", "sound off and on", "(`--mute`); the new level is shown for a moment"},
    {"- and +", "", "", "volume down and up", "in steps of 10 (`--volume`)"},
    {"[ and ]", "", "", "slower and faster",
     "in steps of 25% between 25% and 100% (`--speed`); the game sees the same virtual moments"},
    {"Alt+Enter or F11", "", "", "in the window, fullscreen on and off",
     "(`--fullscreen` starts so): the window manager's desktop fullscreen, or without a window "
     "manager the window covers the screen itself"},
    {"F12", "", "", "in the window, saves the picture as the player sees it",
     "(4:3 and sharp at the window's size, at least 1280 × 960, without what the window shows "
     "over it) as `bounce-0001.png`, `bounce-0002.png`, … in the Pictures folder's `bounce` "
     "folder (or `--shots-dir`), never overwriting, and says where over the picture"},
    {"F9", "", "", "in the window, saves the replay of the run so far",
     "as `bounce-0001.replay`, `bounce-0002.replay`, … in the Videos folder's `bounce` folder (or `--shots-dir`), never "
     "overwriting, and says where over the picture for a few seconds and on standard output. While a replay "
     "is watched, it is the replay up to the moment on the screen, or after a take-over the new "
     "branch: the replay's keys up to the take-over, then the player's"},
    {"Page Up, Page Down, Home, End", "", "",
     "while a replay is watched in the window, seeks 10 s back or on, to the start, or to the end",
     "(to 2 s before the end of a replay whose program ends by itself). A click or a drag on the "
     "bar along the top seeks there too. A seek plays the run again from power-on at full speed "
     "to the moment. Any key (but Alt, Ctrl and the logo keys) or button that reaches the game "
     "takes over: the run goes on "
     "from that moment with the player's keys"},
    {"F10", "", "", "in the window, starts and stops a recording",
     "into `bounce-0001.mp4`, `bounce-0002.mp4`, … in the Videos folder's `bounce` folder (or "
     "`--shots-dir`), never overwriting; the title says \"recording\" until F10 again stops it, "
     "and says too when the encoders cannot keep pace and slow the play, with the size that "
     "would (`--video-size`). The end of the program, the close button and a signal finish the "
     "file"},
};

}  // namespace host
