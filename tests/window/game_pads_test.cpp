/*
 * Drives the pads through SDL's virtual joystick and compares the keyboard bytes that come out.
 * Button and Stick set a state on the device; Pump lets SDL turn it into events and passes them to
 * the pads, which answer with make and break codes. A pad counts once Pump has handled its
 * arrival, which is why Pump usually follows Plug. Pads and keyboard share one PlayerInput, so a
 * key held by several of them is still one key.
 */
#include "host/window/game_pads.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "host/core/player_input.h"
#include "host/window/keyboard.h"

namespace {

using host::PlayerInput;
using host::window::GamePads;
using host::window::Keyboard;

// SDL's virtual joystick in the layout of a game controller: its buttons and axes are SDL's own
// numbers, as a real pad's are after SDL's mapping.
class GamePadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads this hint when it starts, so it has to be set before the subsystem is opened; it
    // keeps SDL from catching SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    Pump();
  }
  void TearDown() override {
    // The pads member outlives TearDown, so its controllers are closed here, while the subsystem
    // still runs.
    pads.CloseAll();
    for (const int device : attached) SDL_JoystickDetachVirtual(device);
    for (SDL_Joystick* j : handles) SDL_JoystickClose(j);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  SDL_Joystick* Plug() {
    const int device = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    EXPECT_GE(device, 0) << SDL_GetError();
    attached.push_back(device);
    SDL_Joystick* j = SDL_JoystickOpen(device);
    handles.push_back(j);
    return j;
  }
  void Unplug(SDL_Joystick* j) {
    // Detaching wants a device index, but the handle gives an instance id, so the index is looked
    // up by it. The handle itself stays open until TearDown.
    const SDL_JoystickID id = SDL_JoystickInstanceID(j);
    for (std::size_t i = 0; i < attached.size(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(attached[i]) == id) {
        SDL_JoystickDetachVirtual(attached[i]);
        attached.erase(attached.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  // Every byte for port 60h from the events SDL has for us now.
  std::vector<int> Pump() {
    std::vector<int> bytes;
    SDL_Event e;
    // Polling also updates the joysticks, which is when a state set on a virtual one becomes an
    // event.
    while (SDL_PollEvent(&e) != 0) {
      for (const std::uint8_t b : pads.Handle(e)) bytes.push_back(b);
    }
    return bytes;
  }
  std::vector<int> Button(SDL_Joystick* j, SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(j, b, down ? SDL_PRESSED : SDL_RELEASED);
    return Pump();
  }
  std::vector<int> Stick(SDL_Joystick* j, Sint16 x) {
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, x);
    return Pump();
  }

  PlayerInput input;
  GamePads pads{input};
  std::vector<int> attached;
  std::vector<SDL_Joystick*> handles;
};

using Bytes = std::vector<int>;

TEST_F(GamePadsTest, APadPluggedInWhilePlayingHoldsLeftShiftWithTheDpad) {
  SDL_Joystick* pad = Plug();
  EXPECT_TRUE(Pump().empty());
  EXPECT_EQ(pads.Count(), 1u);
  // A break code is the make code plus 0x80: left shift, 0x2A, is let go with 0xAA, and right
  // shift, 0x36, with 0xB6.
  EXPECT_EQ(Button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), Bytes{0x2A});
  EXPECT_EQ(Button(pad, SDL_CONTROLLER_BUTTON_A, true), Bytes{}) << "A is not the game's";
  EXPECT_EQ(Button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false), Bytes{0xAA});
  EXPECT_EQ(Button(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true), Bytes{0x36});
  EXPECT_EQ(Button(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false), Bytes{0xB6});
}

TEST_F(GamePadsTest, StartAndBSendEscAndItsBreakWhenLetGo) {
  SDL_Joystick* pad = Plug();
  Pump();
  EXPECT_EQ(Button(pad, SDL_CONTROLLER_BUTTON_START, true), Bytes{0x01});
  EXPECT_EQ(Button(pad, SDL_CONTROLLER_BUTTON_START, false), Bytes{0x81});
  EXPECT_EQ(Button(pad, SDL_CONTROLLER_BUTTON_B, true), Bytes{0x01});
  EXPECT_EQ(Button(pad, SDL_CONTROLLER_BUTTON_B, false), Bytes{0x81});
}

TEST_F(GamePadsTest, TheLeftStickCountsPastItsDeadZone) {
  SDL_Joystick* pad = Plug();
  Pump();
  // The edge of the dead zone lies between 12000 and 20000.
  EXPECT_EQ(Stick(pad, -12000), Bytes{});
  EXPECT_EQ(Stick(pad, -20000), Bytes{0x2A});
  EXPECT_EQ(Stick(pad, -32768), Bytes{}) << "further left holds the same key";
  // Swinging straight across lets go of left before it holds right, both within one Pump.
  EXPECT_EQ(Stick(pad, 32767), (Bytes{0xAA, 0x36}));
  EXPECT_EQ(Stick(pad, 0), Bytes{0xB6});
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 32767);
  EXPECT_EQ(Pump(), Bytes{}) << "up and down are not the game's";
}

TEST_F(GamePadsTest, BackPausesOnceAPressAndNeverReachesTheGame) {
  SDL_Joystick* pad = Plug();
  Pump();
  EXPECT_TRUE(pads.TakeHostKeys().empty());
  EXPECT_EQ(Button(pad, SDL_CONTROLLER_BUTTON_BACK, true), Bytes{});
  EXPECT_EQ(pads.TakeHostKeys(), std::vector<host::HostKey>{host::HostKey::kPause});
  // Another button's event while Back is down must not count as a second press; letting go and
  // pressing again does.
  EXPECT_EQ(Button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), Bytes{0x2A});
  EXPECT_TRUE(pads.TakeHostKeys().empty()) << "Back is still held: no new press";
  EXPECT_EQ(Button(pad, SDL_CONTROLLER_BUTTON_BACK, false), Bytes{});
  EXPECT_EQ(Button(pad, SDL_CONTROLLER_BUTTON_BACK, true), Bytes{});
  EXPECT_EQ(pads.TakeHostKeys(), std::vector<host::HostKey>{host::HostKey::kPause});
}

TEST_F(GamePadsTest, APadPulledOutLetsGoOfWhatItHeld) {
  SDL_Joystick* pad = Plug();
  Pump();
  EXPECT_EQ(Button(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true), Bytes{0x36});
  Unplug(pad);
  // No button was released: the break code comes from the pad's removal alone.
  EXPECT_EQ(Pump(), Bytes{0xB6});
  EXPECT_EQ(pads.Count(), 0u);
}

TEST_F(GamePadsTest, APadWithAButtonHeldWhenItArrivesHoldsItsKey) {
  SDL_Joystick* pad = Plug();
  // Set before any Pump, so the pads first hear of this one with its button already down.
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_PRESSED);
  EXPECT_EQ(Pump(), Bytes{0x2A});
}

TEST_F(GamePadsTest, TwoPadsAndTheKeyboardHoldKeysAsOneKeyboardWould) {
  Keyboard keyboard(input);
  SDL_Joystick* first = Plug();
  SDL_Joystick* second = Plug();
  Pump();
  EXPECT_EQ(pads.Count(), 2u);
  // Three holders take the same key in turn: the first sends 0x2A, the last to let go sends 0xAA,
  // and nothing is sent between.
  EXPECT_EQ(Button(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), Bytes{0x2A});
  EXPECT_EQ(Button(second, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true), Bytes{}) << "held already";
  // Handed straight to the keyboard, since Pump gives its events to the pads only.
  SDL_KeyboardEvent shift{};
  shift.type = SDL_KEYDOWN;
  shift.keysym.scancode = SDL_SCANCODE_LSHIFT;
  EXPECT_TRUE(keyboard.Handle(shift).bytes.empty()) << "held already";
  EXPECT_EQ(Button(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false), Bytes{});
  EXPECT_EQ(Button(second, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false), Bytes{})
      << "the keyboard still holds it";
  shift.type = SDL_KEYUP;
  const auto up = keyboard.Handle(shift).bytes;
  EXPECT_EQ(Bytes(up.begin(), up.end()), Bytes{0xAA});
}

}  // namespace
