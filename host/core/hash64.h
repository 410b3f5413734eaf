#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// XXH64: a fast 64-bit hash of bytes, the same on every machine (the bytes are read little-end
// first whatever the processor's order). The replays' checkpoints hash each frame's picture and
// colours with it, about 64 KB every 14 ms of play, so it must cost little beside the game.
std::uint64_t Hash64(const void* data, std::size_t size, std::uint64_t seed = 0);

// One value folded into a running hash, so that the order of the values counts.
std::uint64_t Fold64(std::uint64_t hash, std::uint64_t value);

}  // namespace host
