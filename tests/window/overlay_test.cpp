/*
 * Renders the Overlay straight to memory and reads the pixels back, so no window is needed. Render
 * returns bands, each a strip as wide as the picture with its own top, height and ARGB pixels;
 * when both are up, the message's band comes first and the panel's second, and the tests index
 * them that way. Layout is checked at several sizes, while the last test covers the expiry of
 * messages and the version number that tells when the contents changed.
 */
#include "host/window/overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/help_text.h"
#include "host/window/text_screen.h"

namespace {

using host::window::Overlay;

// The columns of a band's row that are lit with text.
std::vector<int> LitColumns(const Overlay::Band& band, int width, int row) {
  // Text is found by its exact colour, opaque white. Columns are added from left to right, so
  // front() and back() of the result are the edges of the text in that row.
  std::vector<int> lit;
  for (int x = 0; x < width; ++x) {
    if (band.argb[static_cast<std::size_t>(row * width + x)] == 0xFFFFFFFFu) lit.push_back(x);
  }
  return lit;
}

TEST(Overlay, APanelStaysInTheMiddleUnderTheBandsAboveItAndInsideThePicture) {
  Overlay overlay;
  overlay.Say("Volume 50");
  overlay.SetPanel({"Paused", "P, Pause or pad Back goes on"}, true);
  for (const auto& [w, h] :
       {std::pair{320, 240}, {640, 480}, {960, 720}, {1440, 1080}, {1920, 1440}, {333, 250}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const std::vector<Overlay::Band> bands = overlay.Render(w, h);
    // Must stop here on failure, as both bands are indexed right below.
    ASSERT_EQ(bands.size(), 2u);
    const Overlay::Band& message = bands[0];
    const Overlay::Band& panel = bands[1];
    EXPECT_EQ(message.y, 0);
    EXPECT_GE(panel.y, message.y + message.height) << "under the message";
    EXPECT_LE(panel.y + panel.height, h);
    // Halving two integers can lose half a pixel on each side, as with the height of 250 against
    // an odd panel, so one pixel of difference is allowed.
    EXPECT_NEAR(panel.y + panel.height / 2, h / 2, 1) << "in the middle";
    EXPECT_EQ(panel.argb.size(), static_cast<std::size_t>(w * panel.height));
  }
}

TEST(Overlay, APanelsLinesAreCentredOrLinedUpAsAskedAndItsTextIsTheFont) {
  constexpr int kW = 800, kH = 600;  // two pixels a dot
  // Lines of different length, because equal ones would look the same centred or lined up.
  const std::vector<std::string> lines = {"I", "III"};
  for (const bool centred : {true, false}) {
    Overlay overlay;
    overlay.SetPanel(lines, centred);
    const auto bands = overlay.Render(kW, kH);
    ASSERT_EQ(bands.size(), 1u);
    // The first row of each line's glyphs: three dots down from its cell's top.
    const auto glyph = host::window::Glyph('I');
    // The glyph may begin with blank rows; the loop steps past them to one with dots. It relies on
    // 'I' having at least one such row.
    int firstRow = 0;
    while (glyph[static_cast<std::size_t>(firstRow)] == 0) ++firstRow;
    const auto one = LitColumns(bands[0], kW, (3 + firstRow) * 2);
    // The second line's cell starts ten dots below the first's. If firstRow were 0, the two rows
    // read would be 3 * 2 = 6 and 13 * 2 = 26.
    const auto three = LitColumns(bands[0], kW, (13 + firstRow) * 2);
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(three.empty());
    if (centred) {
      EXPECT_EQ((one.front() + one.back()) / 2, (three.front() + three.back()) / 2);
      EXPECT_NEAR((one.front() + one.back()) / 2, kW / 2, 2);
    } else {
      EXPECT_EQ(one.front(), three.front()) << "lined up on the left";
      EXPECT_NEAR((three.front() + three.back()) / 2, kW / 2, 2) << "the block in the middle";
    }
  }
}

TEST(Overlay, TheHelpFitsTheSmallestWindow) {
  host::HelpState state;
  state.settingsWhere = "~/.config/bounce/settings.conf";
  Overlay overlay;
  // With a message up as well, the panel has less room, which makes this the tighter case.
  overlay.Say("Shift or arrow keys move the paddle; F1 for help");
  overlay.SetPanel(host::HelpLines(state), false);
  const auto bands = overlay.Render(320, 240);
  ASSERT_EQ(bands.size(), 2u);
  const Overlay::Band& panel = bands[1];
  EXPECT_LE(panel.y + panel.height, 240);
  // Every line is there: the last one's text is inside the band.
  const int lines = static_cast<int>(host::HelpLines(state).size());
  EXPECT_GE(panel.height, lines * 8) << "a line of the font each";
  bool lastLineLit = false;
  // Looks through the band's last ten rows, since the exact row of the last line's dots depends on
  // the margin below it.
  for (int row = panel.height - 10; row < panel.height; ++row) {
    lastLineLit = lastLineLit || !LitColumns(panel, 320, row).empty();
  }
  EXPECT_TRUE(lastLineLit) << "the last line was cut off";
}

TEST(Overlay, MessagesRunOutAndEveryChangeIsANewVersion) {
  Overlay overlay;
  EXPECT_TRUE(overlay.Empty());
  std::uint64_t version = overlay.Version();
  overlay.Say("Volume 50", 2000);
  EXPECT_GT(overlay.Version(), version);
  version = overlay.Version();
  overlay.Tick(1999);
  EXPECT_EQ(overlay.Version(), version) << "not yet";
  overlay.SetPanel({"Paused"}, true);
  overlay.SetPanel({"Paused"}, true);
  // Counted from the version after Say: the first SetPanel adds one, and the identical second call
  // and the Tick at 1999 add none.
  EXPECT_EQ(overlay.Version(), version + 1) << "the same panel again changes nothing";
  // The end time is exclusive: the message is still up at 1999 and gone at 2000.
  overlay.Tick(2000);
  EXPECT_EQ(overlay.Message(), "");
  EXPECT_FALSE(overlay.Empty()) << "the panel stays";
  // A panel with no lines is how the panel is taken down.
  overlay.SetPanel({}, false);
  EXPECT_TRUE(overlay.Empty());
  EXPECT_TRUE(overlay.Render(640, 480).empty());
}

}  // namespace
