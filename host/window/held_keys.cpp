/*
 * Merges the keys held by several sources by keeping the set of holders for each key. Press gives
 * bytes when that set gets its first member and Release when it loses its last; Hold compares a
 * whole state with the sets and goes through both.
 */
#include "host/window/held_keys.h"

#include <algorithm>

namespace host::window {

void Append(std::vector<std::uint8_t>& out, const ScanBytes& bytes) {
  out.insert(out.end(), bytes.bytes.begin(), bytes.bytes.begin() + bytes.count);
}

ScanBytes HeldKeys::Press(Source source, SDL_Scancode key) {
  std::set<Source>& holders = holders_[key];
  // A repeated press by the same source changes nothing, so a keyboard's autorepeat gives no
  // bytes.
  if (!holders.insert(source).second || holders.size() > 1) return {};
  return KeyDownBytes(key);
}

ScanBytes HeldKeys::Release(Source source, SDL_Scancode key) {
  const auto it = holders_.find(key);
  if (it == holders_.end() || it->second.erase(source) == 0) return {};
  if (!it->second.empty()) return {};
  holders_.erase(it);
  return KeyUpBytes(key);
}

bool HeldKeys::Holds(Source source, SDL_Scancode key) const {
  const auto it = holders_.find(key);
  return it != holders_.end() && it->second.count(source) != 0;
}

std::vector<std::uint8_t> HeldKeys::ReleaseAll(Source source) { return Hold(source, {}); }

std::vector<std::uint8_t> HeldKeys::Hold(Source source, const std::vector<SDL_Scancode>& keys) {
  // Gathered first, because Release can erase the entry the loop would be standing on.
  std::vector<SDL_Scancode> letGo;
  for (const auto& [key, holders] : holders_) {
    if (holders.count(source) != 0 && std::find(keys.begin(), keys.end(), key) == keys.end()) {
      letGo.push_back(key);
    }
  }
  std::vector<std::uint8_t> bytes;
  // Releases go out first: from Left held to Right held, Left's break precedes Right's make.
  for (const SDL_Scancode key : letGo) Append(bytes, Release(source, key));
  for (const SDL_Scancode key : keys) Append(bytes, Press(source, key));
  return bytes;
}

}  // namespace host::window
