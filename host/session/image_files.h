#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// An 8-bit RGB PNG. Gives false and "FILE: reason" on failure, with nothing left of the file.
bool WritePng(const std::string& path, int width, int height, const std::uint8_t* rgb,
              std::string& error);
bool ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb,
             std::string& error);

}  // namespace host
