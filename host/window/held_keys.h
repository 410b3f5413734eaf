#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "host/window/key_map.h"

namespace host::window {

// The keys held on the keyboard and on every gamepad, merged into one keyboard. Each source holds
// keys of its own; a key goes down when the first source takes it and comes up when the last one
// lets go, so the game hears the codes a keyboard would send for the keys held, whichever hands
// hold them.
class HeldKeys {
 public:
  using Source = int;
  // Pads are known by their SDL joystick instance ids, which are never negative.
  static constexpr Source kKeyboard = -1;

  // The make bytes when the source is the first to hold the key, else none.
  ScanBytes Press(Source source, SDL_Scancode key);
  // The break bytes when the source was the last to hold the key, else none.
  ScanBytes Release(Source source, SDL_Scancode key);
  bool Holds(Source source, SDL_Scancode key) const;
  // Lets go of every key the source holds, in the order of SDL's scan codes; the bytes of those
  // that came up.
  std::vector<std::uint8_t> ReleaseAll(Source source);
  // For a source read as a whole state, as a pad is: it holds exactly `keys` from now on, taken
  // in their order; the bytes of what went down or came up.
  std::vector<std::uint8_t> Hold(Source source, const std::vector<SDL_Scancode>& keys);

 private:
  std::map<SDL_Scancode, std::set<Source>> holders_;
};

void Append(std::vector<std::uint8_t>& out, const ScanBytes& bytes);

}  // namespace host::window
