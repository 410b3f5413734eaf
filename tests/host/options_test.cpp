#include "host/session/options.h"

#include <gtest/gtest.h>

namespace {

TEST(Options, ReadsTheHeadlessContract) {
  host::Options o;
  std::string error;
  ASSERT_TRUE(host::ParseOptions({"--headless",
                                  "--dir",
                                  "d",
                                  "--keys",
                                  "k",
                                  "--record-keys",
                                  "r",
                                  "--stop-at",
                                  "1500.25",
                                  "--screenshot",
                                  "100:a.png",
                                  "--screenshot",
                                  "7:dir:with:colons.png",
                                  "--wav",
                                  "w",
                                  "--trace",
                                  "t",
                                  "--heap",
                                  "80383",
                                  "--video",
                                  "v.webm",
                                  "--video-size",
                                  "1280x960"},
                                 o, error))
      << error;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.dir, "d");
  EXPECT_EQ(o.keysFile, "k");
  EXPECT_EQ(o.recordKeysFile, "r");
  ASSERT_TRUE(o.stopAt.has_value());
  EXPECT_EQ(*o.stopAt, 1500250u);
  ASSERT_EQ(o.screenshots.size(), 2u);
  EXPECT_EQ(o.screenshots[0].at, 100000u);
  EXPECT_EQ(o.screenshots[1].file, "dir:with:colons.png");
  EXPECT_EQ(o.wavFile, "w");
  EXPECT_EQ(o.traceFile, "t");
  EXPECT_EQ(o.heapBytes, 80383u);
  EXPECT_EQ(o.videoFile, "v.webm");
  EXPECT_EQ(o.videoSize, (host::VideoSize{1280, 960}));
}

TEST(Options, RefusesBadInputWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  for (const auto& c : std::vector<Case>{
           {{"--frobnicate"}, "unknown option '--frobnicate' (try --help)"},
           {{"--keys"}, "option --keys needs an argument"},
           {{"--stop-at", "soon"}, "--stop-at wants milliseconds, got 'soon'"},
           {{"--screenshot", "100"}, "--screenshot wants MS:FILE, got '100'"},
           {{"--screenshot", "x:a.png"}, "--screenshot wants MS:FILE, got 'x:a.png'"},
           {{"--screenshot", "100:"}, "--screenshot wants MS:FILE, got '100:'"},
           {{"--heap", "-1"}, "--heap wants a number of bytes up to 67108864, got '-1'"},
           {{"--heap", "99999999999"},
            "--heap wants a number of bytes up to 67108864, got '99999999999'"},
           {{"--volume", "101"}, "--volume wants a number from 0 to 100, got '101'"},
           {{"--scale", "0"}, "--scale wants a number from 1 to 16, got '0'"},
       }) {
    host::Options o;
    std::string error;
    EXPECT_FALSE(host::ParseOptions(c.args, o, error)) << c.args[0];
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

}  // namespace
