#include <gtest/gtest.h>

#include <sstream>

#include "window/window_rig.h"

// What the window tests look for in a run's pictures and outputs; apart from the rig, whose X
// headers would redefine names gtest uses.
namespace window_rig {

namespace {

constexpr int kPaddleTop = 190;
constexpr int kPaddleRows = 7;

std::uint32_t Le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
  return v;
}

}  // namespace

std::vector<std::uint8_t> Band(const Image& picture) {
  const auto* begin = picture.rgb.data() + 3 * 320 * kPaddleTop;
  return {begin, begin + 3 * 320 * kPaddleRows};
}

std::vector<int> RecordedCodes(const std::string& text) {
  std::vector<int> codes;
  std::istringstream in(text);
  std::string ms, code;
  while (in >> ms >> code) codes.push_back(std::stoi(code, nullptr, 16));
  return codes;
}

void ExpectCompleteOutputs(const TempDir& dir) {
  const std::string wav = dir.Read("sound.wav");
  ASSERT_GE(wav.size(), 44u + 96000u) << "at least a second of sound";
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
  const std::string trace = dir.Read("trace.jsonl");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n');
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.rfind("{\"t\":", 0) == 0 && line.back() == '}') << line;
  }
}

}  // namespace window_rig
