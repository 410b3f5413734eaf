/*
 * Computes XXH64 over a buffer and folds single values into a running hash. Input of 32 bytes or
 * more runs through four accumulators that are then merged; what remains goes in by 8, 4 and 1
 * bytes, and a final mix ends the work. The constants, rotations and order of steps define the
 * result, so changing one changes the hashes and breaks comparison with stored ones.
 */
#include "host/core/hash64.h"

#include <cstring>

namespace host {

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

constexpr std::uint64_t Rotl(std::uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

// Goes from the highest byte down, so p[0] ends in the low 8 bits on either byte order, and p
// needs no alignment.
std::uint64_t Read64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

std::uint32_t Read32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

std::uint64_t Round(std::uint64_t acc, std::uint64_t input) {
  acc += input * kPrime2;
  acc = Rotl(acc, 31);
  return acc * kPrime1;
}

std::uint64_t MergeRound(std::uint64_t acc, std::uint64_t lane) {
  acc ^= Round(0, lane);
  return acc * kPrime1 + kPrime4;
}

// Each step can be undone (a shift folded in by XOR, a product with an odd number), so different
// inputs stay different. Fold64 needs this to be a bijection.
std::uint64_t Avalanche(std::uint64_t h) {
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

}  // namespace

std::uint64_t Hash64(const void* data, std::size_t size, std::uint64_t seed) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  // Counted, not compared with an end pointer: no data at all may come as a null pointer.
  std::size_t left = size;
  std::uint64_t h = 0;
  if (left >= 32) {
    std::uint64_t v1 = seed + kPrime1 + kPrime2;
    std::uint64_t v2 = seed + kPrime2;
    std::uint64_t v3 = seed;
    // With seed 0 this wraps modulo 2^64, as unsigned arithmetic does by definition.
    std::uint64_t v4 = seed - kPrime1;
    // Little-endian machines (x86, WebAssembly) take the lanes as they lie in memory.
    constexpr bool kLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    do {
      std::uint64_t lane[4];
      if constexpr (kLittle) {
        // A copy rather than a cast pointer, since p may lie at an odd address.
        std::memcpy(lane, p, sizeof lane);
      } else {
        for (int i = 0; i < 4; ++i) lane[i] = Read64(p + 8 * i);
      }
      v1 = Round(v1, lane[0]);
      v2 = Round(v2, lane[1]);
      v3 = Round(v3, lane[2]);
      v4 = Round(v4, lane[3]);
      p += 32;
      left -= 32;
    } while (left >= 32);
    h = Rotl(v1, 1) + Rotl(v2, 7) + Rotl(v3, 12) + Rotl(v4, 18);
    h = MergeRound(h, v1);
    h = MergeRound(h, v2);
    h = MergeRound(h, v3);
    h = MergeRound(h, v4);
  } else {
    // Short input never reaches the accumulators, so the seed enters here.
    h = seed + kPrime5;
  }
  // The full size, not what is left of it.
  h += static_cast<std::uint64_t>(size);
  // At most 31 bytes are left here: 31 go as three steps of 8, one of 4 and three single bytes.
  for (; left >= 8; p += 8, left -= 8) {
    h = Rotl(h ^ Round(0, Read64(p)), 27) * kPrime1 + kPrime4;
  }
  if (left >= 4) {
    h = Rotl(h ^ (std::uint64_t{Read32(p)} * kPrime1), 23) * kPrime2 + kPrime3;
    p += 4;
    left -= 4;
  }
  for (; left > 0; ++p, --left) h = Rotl(h ^ (std::uint64_t{*p} * kPrime5), 11) * kPrime1;
  return Avalanche(h);
}

std::uint64_t Fold64(std::uint64_t hash, std::uint64_t value) {
  // A bijection of the running hash for each value, and a different one for each value.
  return Avalanche(Rotl(hash, 23) ^ (value * kPrime1 + kPrime4));
}

}  // namespace host
