#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/core/key_lines.h"
#include "platform/machine.h"

namespace bench {

// Ordinary play: a key change about every second (0.5 to 1.5 s apart, at moments to the
// microsecond as a player's are), the two Shift keys pressed and let go in turn, from a fixed
// seed. One definition for every replay benchmark, so that a file's and a link's figures are of
// the same play.
inline std::vector<host::KeyEvent> OrdinaryKeys(platform::Micros length) {
  const std::uint8_t codes[] = {0x2A, 0xAA, 0x36, 0xB6};
  std::vector<host::KeyEvent> keys;
  std::uint64_t seed = 2024;
  platform::Micros at = 1500000;
  for (std::size_t i = 0; at < length; ++i) {
    keys.push_back({at, codes[i % 4]});
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    at += 500000 + (seed >> 20) % 1000000;
  }
  return keys;
}

}  // namespace bench
