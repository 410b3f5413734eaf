#include "host/window/game_pads.h"

#include "host/window/pad_map.h"

namespace host::window {

std::vector<std::uint8_t> GamePads::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which);
      if (pad == nullptr) return {};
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
      return keys_.ReleaseAll(event.cdevice.which);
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

std::vector<std::uint8_t> GamePads::Read(SDL_JoystickID id) {
  const auto it = pads_.find(id);
  if (it == pads_.end()) return {};
  PadState state;
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
    state.buttons[static_cast<std::size_t>(b)] =
        SDL_GameControllerGetButton(it->second, static_cast<SDL_GameControllerButton>(b)) != 0;
  }
  state.leftX = SDL_GameControllerGetAxis(it->second, SDL_CONTROLLER_AXIS_LEFTX);
  return keys_.Hold(id, PadKeys(state));
}

void GamePads::CloseAll() {
  for (const auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
  pads_.clear();
}

}  // namespace host::window
