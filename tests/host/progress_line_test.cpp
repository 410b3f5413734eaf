/*
 * Checks the status line of a run, first as text from ProgressText, then as what a ProgressLine
 * writes to a temporary file. Wall times are passed in as arguments, so no test waits on a clock,
 * and the sizes come from a callback that the line calls when it writes.
 */
#include "host/session/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using host::OutputSize;
using host::ProgressLine;
using host::ProgressText;

TEST(ProgressLine, SaysTheVirtualTimeTheSpeedAndTheSizes) {
  struct Case {
    std::uint64_t played, wall;
    std::vector<OutputSize> sizes;
    const char* text;
  };
  // Times are in microseconds: 3723.5 s over 9.037 s is 412x. 999960 bytes would round to 1000.0
  // kB, so they move up to 1.0 MB, and a wall time of 0 leaves the speed out.
  const Case cases[] = {
      {3723'500000,
       9'037000,
       {{"--wav", 12'345678}, {"--video", 999}},
       "bounce: 1:02:03 played at 412x real time; --wav 12.3 MB, --video 999 B"},
      {59'999999, 20'000000, {}, "bounce: 0:00:59 played at 3.0x real time"},
      {360000'000000,
       1'000000,
       {{"--trace", 999'960}, {"--wav", 5'000'000'000'000}},
       "bounce: 100:00:00 played at 360000x real time; --trace 1.0 MB, --wav 5.0 TB"},
      {0, 0, {{"--trace", 0}}, "bounce: 0:00:00 played; --trace 0 B"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressText(c.played, c.wall, c.sizes), c.text);
}

TEST(ProgressLine, WritesInPlaceAtMostFourTimesASecondAndWipesWhatItWrote) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  int asked = 0;
  std::uint64_t bytes = 123456789;
  {
    ProgressLine line(file, [&] {
      ++asked;
      return std::vector<OutputSize>{{"--wav", bytes}};
    });
    line.Start(1000);
    line.Update(1'000000, 1000 + 100000);  // too soon after the start
    EXPECT_EQ(asked, 0);
    line.Update(2'000000, 1000 + ProgressLine::kEvery);
    line.Update(3'000000, 1000 + ProgressLine::kEvery + 1);  // too soon after that
    bytes = 5;
    line.Update(4'000000, 1000 + 2 * ProgressLine::kEvery);
    EXPECT_EQ(asked, 2);
  }
  // The closed scope has destroyed the line, so its final wipe is in the file.
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  // "5 B" is 5 characters shorter than "123.5 MB", so the second write adds 5 blanks.
  const std::string first = "bounce: 0:00:02 played at 8.0x real time; --wav 123.5 MB";
  const std::string second = "bounce: 0:00:04 played at 8.0x real time; --wav 5 B";
  EXPECT_EQ(text, "\r" + first + "\r" + "\r" + second +
                      std::string(first.size() - second.size(), ' ') + "\r" + "\r" +
                      std::string(second.size(), ' ') + "\r");
}

}  // namespace
