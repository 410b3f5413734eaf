/*
 * Reads the link /proc/self/exe, so it depends on Linux's /proc being mounted.
 */
#include "host/session/executable.h"

#include <system_error>

namespace host {

std::filesystem::path ExecutablePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace host
