/*
 * Merges the holders of each key into one stream of make and break bytes. A key maps to the set of
 * its holders and has an entry only while someone holds it, which Down relies on; so both release
 * methods erase an entry once its set is empty.
 */
#include "host/core/held_keys.h"

namespace host {

void Append(std::vector<std::uint8_t>& out, const ScanBytes& bytes) {
  out.insert(out.end(), bytes.bytes.begin(), bytes.bytes.begin() + bytes.count);
}

ScanBytes HeldKeys::Press(const Holder& holder, Key key) {
  std::set<Holder>& holders = holders_[key];
  // A repeated press by the same holder inserts nothing, and a second holder makes the size 2:
  // neither sends bytes.
  if (!holders.insert(holder).second || holders.size() > 1) return {};
  return KeyDownBytes(key);
}

std::vector<std::uint8_t> HeldKeys::Release(const Holder& holder) {
  std::vector<std::uint8_t> bytes;
  for (auto it = holders_.begin(); it != holders_.end();) {
    // Skips keys this holder did not hold and keys that others still hold.
    if (it->second.erase(holder) == 0 || !it->second.empty()) {
      ++it;
      continue;
    }
    Append(bytes, KeyUpBytes(it->first));
    it = holders_.erase(it);
  }
  return bytes;
}

bool HeldKeys::Holds(const Holder& holder, Key key) const {
  const auto it = holders_.find(key);
  return it != holders_.end() && it->second.count(holder) != 0;
}

std::vector<std::uint8_t> HeldKeys::ReleaseAll(const Source& source) {
  std::vector<std::uint8_t> bytes;
  for (auto it = holders_.begin(); it != holders_.end();) {
    std::set<Holder>& holders = it->second;
    for (auto h = holders.begin(); h != holders.end();) {
      // erase gives the next holder, so the loop never steps from an erased one.
      h = h->source == source ? holders.erase(h) : std::next(h);
    }
    if (!holders.empty()) {
      ++it;
      continue;
    }
    Append(bytes, KeyUpBytes(it->first));
    it = holders_.erase(it);
  }
  return bytes;
}

}  // namespace host
