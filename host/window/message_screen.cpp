#include "host/window/message_screen.h"

#include "host/session/stop_signals.h"
#include "host/window/display_watch.h"
#include "host/window/text_screen.h"

namespace host::window {

void ShowMessageUntilKey(std::string_view console, const Frame& last, PictureWindow& window,
                         Keyboard& keyboard, GamePads& pads,
                         const std::function<void(WindowKey)>& act) {
  Frame message;
  DrawTextScreen(console, message);
  message.at = last.at;
  message.serial = last.serial + 1;
  window.Invalidate();
  window.Show(message);
  // Looked at between events: a stop signal or a display gone ends the wait too.
  constexpr int kLookMillis = 100;
  SDL_Event e;
  while (!DisplayLost() && StopSignal() == 0) {
    // The text is drawn again after a quiet wait too: the window may not have had its size yet.
    if (SDL_WaitEventTimeout(&e, kLookMillis) == 0) {
      if (!window.Showing(message)) window.Show(message);
      continue;
    }
    do {
      switch (e.type) {
        case SDL_QUIT:
          return;
        case SDL_WINDOWEVENT:
          window.HandleWindowEvent(e.window);
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          const KeyAction action = keyboard.Handle(e.key);
          if (act) {
            act(action.window);
          } else {
            window.Act(action.window);
          }
          if (action.pressed) return;
          break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
          return;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
          // Opened, so that a pad plugged in now can answer too.
          pads.Handle(e);
          break;
        default:
          break;
      }
    } while (SDL_PollEvent(&e) != 0);
    if (!window.Showing(message)) window.Show(message);
  }
}

}  // namespace host::window
