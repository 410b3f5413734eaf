// Every start of the program is a fresh machine, also when a host runs it again in one process
// (the web page's Restart and new pictures do).

#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/run_bounce.h"
#include "host/session/options.h"
#include "host/session/session.h"

namespace {

using e2e::Scratch;

// Pictures cut short of their data: the decoder completes them from what its read buffer
// still holds, so they show whatever an earlier load left there.
void WriteTruncatedPictures(const Scratch& scratch) {
  auto cut = [](std::vector<std::uint8_t> file) {
    file.resize(2000);
    return file;
  };
  scratch.Write("6picts.pcx", cut(tools::EncodePcx(e2e::TestSpriteSheet(), e2e::TestPalette())));
  scratch.Write("6pozadie.pcx", cut(tools::EncodePcx(e2e::TestBackground(), e2e::TestPalette())));
}

int RunInThisProcess(const Scratch& pictures, const std::string& shot) {
  host::Options options;
  options.headless = true;
  options.dir = pictures.Dir().string();
  options.stopAt = 2500000;
  options.screenshots = {{2000000, shot}};
  return host::RunSession(options, nullptr);
}

TEST(FreshStart, ATruncatedPictureAfterAGoodRunShowsWhatItShowsInAFreshProcess) {
  Scratch good, truncated, outputs;
  e2e::WriteTestPictures(good);
  WriteTruncatedPictures(truncated);
  const auto fresh =
      e2e::RunBounce(outputs, {"--headless", "--dir", truncated.Dir().string(), "--stop-at", "2500",
                               "--screenshot", "2000:" + outputs.Path("fresh.png")});
  ASSERT_EQ(fresh.status, 124) << fresh.err;

  ASSERT_EQ(RunInThisProcess(good, outputs.Path("good.png")), 124);
  ASSERT_EQ(RunInThisProcess(truncated, outputs.Path("again.png")), 124);

  const auto palette = e2e::TestPalette();
  const auto a = e2e::ReadShot(outputs.Path("fresh.png"), palette);
  const auto b = e2e::ReadShot(outputs.Path("again.png"), palette);
  ASSERT_EQ(a.rgb.size(), b.rgb.size());
  int differ = 0;
  for (std::size_t p = 0; p < a.index.size(); ++p) {
    differ += !std::equal(&a.rgb[3 * p], &a.rgb[3 * p + 3], &b.rgb[3 * p]);
  }
  EXPECT_EQ(differ, 0) << "pixels of 64000";
  EXPECT_FALSE(a.AllBlack());
}

}  // namespace
