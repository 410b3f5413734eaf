/*
 * Keeps the open controllers by instance id and turns SDL's events about them into bytes for the
 * keyboard port. An arrival, a button or a left stick movement leads to Read, which takes the
 * pad's whole state and passes it to the input core, so the event's own value is not used. Host
 * keys found on the way wait in a queue until TakeHostKeys.
 */
#include "host/window/game_pads.h"

#include <SDL_joystick.h>

#include <limits>

namespace host::window {

std::vector<std::uint8_t> GamePads::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which);
      if (pad == nullptr) return {};
      // An arrival event carries a device index, while the later events carry the instance id, so
      // the map's key has to come from the opened pad.
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
      // Opening it again only counts a reference up: one is enough.
      if (!pads_.emplace(id, pad).second) SDL_GameControllerClose(pad);
      // It may come with buttons held already.
      return Read(id);
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      const auto it = pads_.find(event.cdevice.which);
      if (it == pads_.end()) return {};
      SDL_GameControllerClose(it->second);
      pads_.erase(it);
      return input_.PadGone(event.cdevice.which);
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      return Read(event.cbutton.which);
    case SDL_CONTROLLERAXISMOTION:
      if (event.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX) return {};
      return Read(event.caxis.which);
    default:
      return {};
  }
}

// The core's buttons are SDL's, in SDL's order, up to the d-pad's.
static_assert(static_cast<int>(PadButton::kA) == SDL_CONTROLLER_BUTTON_A);
// These check a few points of the order; StateOf relies on all of it when it uses SDL's number as
// the index.
static_assert(static_cast<int>(PadButton::kStart) == SDL_CONTROLLER_BUTTON_START);
static_assert(static_cast<int>(PadButton::kLeftShoulder) == SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
static_assert(static_cast<int>(PadButton::kDpadRight) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT);

PadState GamePads::StateOf(SDL_GameController* pad) {
  PadState state;
  for (int b = SDL_CONTROLLER_BUTTON_A; b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT; ++b) {
    state.buttons[static_cast<std::size_t>(b)] =
        SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(b)) != 0;
  }
  // Full travel is 32767 either way; -32768 is a step past it.
  state.leftX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX) /
                static_cast<double>(std::numeric_limits<Sint16>::max());
  return state;
}

std::vector<std::uint8_t> GamePads::Read(SDL_JoystickID id) {
  const auto it = pads_.find(id);
  if (it == pads_.end()) return {};
  const PadState state = StateOf(it->second);
  // A host key is queued apart from the bytes, and the same state still goes to OnPad.
  if (const HostKey key = input_.PadHostKey(id, state); key != HostKey::kNone) {
    hostKeys_.push_back(key);
  }
  return input_.OnPad(id, state);
}

void GamePads::CloseAll() {
  // The input core is not told here, so no key releases come of this.
  for (const auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
  pads_.clear();
}

}  // namespace host::window
