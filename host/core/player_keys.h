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
    {"Alt+Enter or F11", "", "", "in the window, fullscreen on and off",
     "(`--fullscreen` starts so): the window manager's desktop fullscreen, or without a window "
     "manager the window covers the screen itself"},
    {"F12", "", "", "in the window, saves the picture on the screen",
     "as `bounce-0001.png`, `bounce-0002.png`, … in the current directory, never overwriting, "
     "and prints where"},
    {"F10", "", "", "in the window, starts and stops a recording",
     "into `bounce-0001.mp4`, `bounce-0002.mp4`, … beside the screenshots, never overwriting; the "
     "title says \"recording\" until F10 again stops it, and says too when the encoders cannot "
     "keep pace and slow the play, with the size that would (`--video-size`). The end of the "
     "program, the close button and a signal finish the file"},
};

}  // namespace host
