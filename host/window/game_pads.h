#pragma once

#include <SDL_events.h>
#include <SDL_gamecontroller.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "host/core/pad_buttons.h"
#include "host/core/player_input.h"

namespace host::window {

// The game controllers plugged in, through SDL's GameController API: each is opened when it
// arrives (SDL reports those plugged in before the start as arrivals too) and closed when it
// goes, and read as a whole after every change of its own for the input core.
class GamePads {
 public:
  explicit GamePads(PlayerInput& input) : input_(input) {}
  ~GamePads() { CloseAll(); }
  GamePads(const GamePads&) = delete;
  GamePads& operator=(const GamePads&) = delete;

  // For a controller's arrival, departure, button or axis: the bytes for port 60h. Any other
  // event gives none.
  std::vector<std::uint8_t> Handle(const SDL_Event& event);
  std::size_t Count() const { return pads_.size(); }
  // The host's buttons pressed since the last call (a pad's Back pauses), in order.
  std::vector<HostKey> TakeHostKeys() { return std::exchange(hostKeys_, {}); }
  // The input core's reading of a controller's state.
  static PadState StateOf(SDL_GameController* pad);
  // Before SDL itself is shut down.
  void CloseAll();

 private:
  std::vector<std::uint8_t> Read(SDL_JoystickID id);

  PlayerInput& input_;
  std::map<SDL_JoystickID, SDL_GameController*> pads_;
  std::vector<HostKey> hostKeys_;
};

}  // namespace host::window
