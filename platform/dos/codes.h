#pragma once

#include <cstdint>

namespace platform {

// DOS error numbers that the file services give.
namespace dos_error {
inline constexpr std::uint16_t kNone = 0;
inline constexpr std::uint16_t kFileNotFound = 2;
inline constexpr std::uint16_t kPathNotFound = 3;
inline constexpr std::uint16_t kTooManyOpenFiles = 4;
inline constexpr std::uint16_t kAccessDenied = 5;
inline constexpr std::uint16_t kInvalidHandle = 6;
inline constexpr std::uint16_t kNotEnoughMemory = 8;
inline constexpr std::uint16_t kReadFault = 30;
}  // namespace dos_error

// Access codes of DOS function 3Dh.
enum class DosAccess : std::uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };

}  // namespace platform
