#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// SHA-256 (FIPS 180-4), to name a file by its contents: the replays name the pictures they were
// made over so, and the page computes the same from the same bytes.
class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  Sha256();
  void Update(const void* data, std::size_t size);
  // The digest of everything given; the object is then spent.
  Digest Final();

  static Digest Of(std::string_view bytes);
  // 64 lower-case hex digits.
  static std::string Hex(const Digest& digest);

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace host
