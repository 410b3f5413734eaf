#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// An 8-bit RGB PNG. Gives false and a message on failure.
bool WritePng(const std::string& path, int width, int height, const std::uint8_t* rgb,
              std::string& error);
bool ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb,
             std::string& error);

// 16-bit mono PCM.
bool WriteWav(const std::string& path, int sampleRate, const std::vector<std::int16_t>& samples,
              std::string& error);

}  // namespace host
