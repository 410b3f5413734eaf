#include "host/window/message_screen.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "host/core/frame.h"
#include "host/window/display.h"
#include "host/window/game_pads.h"
#include "host/core/player_input.h"
#include "host/window/keyboard.h"
#include "host/window/picture_window.h"

namespace {

using namespace host::window;
using host::PlayerInput;

// The message screen in a window of SDL's dummy video driver, answered by SDL's virtual
// joystick: both live in the test's own process.
class MessageScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    // SDL passes a pad's presses on only to a window with the keyboard, which a dummy window
    // never has.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  void TearDown() override {
    pads.CloseAll();
    if (joystick != nullptr) SDL_JoystickClose(joystick);
    if (device >= 0) SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
  }
  // A pad plugged in while playing, opened as the front end opens it.
  void PlugPad() {
    device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    joystick = SDL_JoystickOpen(device);
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) pads.Handle(e);
    ASSERT_EQ(pads.Count(), 1u);
  }

  PlayerInput input;
  Keyboard keyboard{input};
  GamePads pads{input};
  int device = -1;
  SDL_Joystick* joystick = nullptr;
};

TEST_F(MessageScreenTest, AGamepadButtonAnswersTheMessageAsAKeyWouldAndTheStickDoesNot) {
  struct Case {
    const char* name;
    bool button;  // else the stick
    bool answers;
  };
  for (const Case c : {Case{"Start", true, true}, Case{"the stick pushed left", false, false}}) {
    SCOPED_TRACE(c.name);
    PictureWindow window(DisplayPath::kSurface, 1, false);
    PlugPad();
    if (c.button) {
      SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
    } else {
      SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    }
    // The pad's event first, then the close button's: whichever ends the wait leaves the other.
    SDL_JoystickUpdate();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    ShowMessageUntilKey("ERROR: a message\r\n", host::Frame{}, window, keyboard, pads);
    SDL_Event left;
    EXPECT_EQ(SDL_PeepEvents(&left, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT), c.answers ? 1 : 0);
    TearDown();
    SetUp();
  }
}

}  // namespace
