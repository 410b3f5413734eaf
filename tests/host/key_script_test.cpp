#include "host/key_script.h"

#include <gtest/gtest.h>

namespace {

using host::KeyEvent;

TEST(KeyScript, ReadsTimesCodesCommentsAndBlankLines) {
  const char* text =
      "# hold Left Shift\n"
      "\n"
      "0 2A\n"
      "  1500.5\taa   # release\r\n"
      "1500.5 01\n"
      "2000.0004 36\n"
      "2000.0005 B6";
  std::vector<KeyEvent> events;
  std::string error;
  ASSERT_TRUE(host::ParseKeyScript(text, events, error)) << error;
  ASSERT_EQ(events.size(), 5u);
  const std::vector<std::pair<platform::Micros, int>> expect = {
      {0, 0x2A}, {1500500, 0xAA}, {1500500, 0x01}, {2000000, 0x36}, {2000001, 0xB6}};
  for (std::size_t i = 0; i < expect.size(); ++i) {
    EXPECT_EQ(events[i].at, expect[i].first) << i;
    EXPECT_EQ(events[i].code, expect[i].second) << i;
  }
}

TEST(KeyScript, RefusesMalformedLinesNamingThem) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case c : {
           Case{"10 2A\n20\n", "line 2: expected 'MS CODE', got '20'"},
           Case{"10 2A 3\n", "line 1: expected 'MS CODE', got '10 2A 3'"},
           Case{"abc 2A\n", "line 1: bad time 'abc' (milliseconds)"},
           Case{"-5 2A\n", "line 1: bad time '-5' (milliseconds)"},
           Case{"5. 2A\n", "line 1: bad time '5.' (milliseconds)"},
           Case{"1e3 2A\n", "line 1: bad time '1e3' (milliseconds)"},
           Case{"5 2\n", "line 1: bad code '2' (two hex digits)"},
           Case{"5 2AB\n", "line 1: bad code '2AB' (two hex digits)"},
           Case{"5 G1\n", "line 1: bad code 'G1' (two hex digits)"},
           Case{"# c\n\n100 2A\n50 AA\n", "line 4: time 50 is earlier than the line before"},
       }) {
    std::vector<KeyEvent> events;
    std::string error;
    EXPECT_FALSE(host::ParseKeyScript(c.text, events, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(KeyScript, ARecordingReplaysToTheSameEvents) {
  const std::vector<KeyEvent> original = {{0, 0x2A}, {1, 0xAA}, {1234567, 0x01}, {99999999, 0xE0}};
  std::string text;
  for (const auto& e : original) text += host::FormatKeyEvent(e);
  EXPECT_EQ(host::FormatKeyEvent(original[2]), "1234.567 01\n");
  std::vector<KeyEvent> replay;
  std::string error;
  ASSERT_TRUE(host::ParseKeyScript(text, replay, error)) << error;
  ASSERT_EQ(replay.size(), original.size());
  for (std::size_t i = 0; i < original.size(); ++i) {
    EXPECT_EQ(replay[i].at, original[i].at);
    EXPECT_EQ(replay[i].code, original[i].code);
  }
}

}  // namespace
