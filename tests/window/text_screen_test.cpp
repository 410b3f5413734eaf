/*
 * Checks the screen that shows a console message in the game's window: the glyphs of the font, the
 * wrapping of text to 40 columns and the finished page. The page tests draw into a frame and read
 * the characters back by comparing 8 x 8 cells with the same font. That reading is unambiguous
 * only while every printable character has a glyph of its own, which the first font test holds.
 */
#include "host/window/text_screen.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace {

using host::window::DrawTextScreen;
using host::window::Glyph;
using host::window::WrapConsoleText;

TEST(Font, EveryPrintableCharacterHasItsOwnGlyphInsideTheCell) {
  std::set<std::array<std::uint8_t, 8>> seen;
  for (int c = 0x20; c <= 0x7E; ++c) {
    const auto g = Glyph(static_cast<char>(c));
    EXPECT_TRUE(seen.insert(g).second) << "'" << static_cast<char>(c) << "' looks like another";
    int dots = 0;
    // Bit 7 is the leftmost dot, so the mask 0x83 covers columns 0, 6 and 7 and leaves five
    // columns for the shape.
    for (std::uint8_t row : g) {
      dots += __builtin_popcount(row);
      // One dot of space on the left and two on the right keep characters apart.
      EXPECT_EQ(row & 0x83, 0) << static_cast<char>(c);
    }
    EXPECT_EQ(g[7], 0) << "the bottom row separates lines";
    if (c == ' ') {
      EXPECT_EQ(dots, 0);
    } else {
      EXPECT_GT(dots, 0) << static_cast<char>(c);
    }
  }
}

// One code below the printable range and one above it must share a glyph. Where char is signed,
// 0xE9 arrives as a negative value, so the lookup has to cope with that too.
TEST(Font, CharactersOutsideAsciiShowAsABox) {
  EXPECT_EQ(Glyph('\x01'), Glyph(static_cast<char>(0xE9)));
  EXPECT_NE(Glyph('\x01'), Glyph(' '));
}

TEST(WrapConsoleText, BreaksAtSpacesAndKeepsEmptyLines) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // The second message breaks after "open", at 34 characters, because " pcx-file!" would bring the
  // line to 44. A word longer than the width is cut at 40. A line end closes a line and does not
  // open another, so two in a row give one empty line, and empty text gives none.
  const std::vector<Case> cases = {
      {"ERROR: File not found - 6picts.pcx\r\n\r\n", {"ERROR: File not found - 6picts.pcx", ""}},
      {"ERROR: Access denied - cannot open pcx-file!\r\n",
       {"ERROR: Access denied - cannot open", "pcx-file!"}},
      {"Runtime error 203 at 0000:0000.\r\n", {"Runtime error 203 at 0000:0000."}},
      {std::string(45, 'x'), {std::string(40, 'x'), std::string(5, 'x')}},
      {"a\tb", {"a b"}},
      {"no line end", {"no line end"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapConsoleText(c.text, 40), c.lines) << c.text;
}

// The text of one 8-pixel row of cells, read back through the font.
std::string ReadRow(const host::Frame& f, int row) {
  std::string text;
  for (int col = 0; col < 40; ++col) {
    std::array<std::uint8_t, 8> cell{};
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        // Any colour but 0 counts as a lit dot. Text row 24 starts at pixel row 192, the last
        // eight of the 200.
        if (f.pixels[static_cast<std::size_t>((row * 8 + y) * 320 + col * 8 + x)] != 0) {
          cell[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
        }
      }
    }
    // Stays a question mark when no printable glyph matches the cell, so a damaged cell shows up
    // in the comparison.
    char found = '?';
    for (int c = 0x20; c <= 0x7E; ++c) {
      if (Glyph(static_cast<char>(c)) == cell) found = static_cast<char>(c);
    }
    text.push_back(found);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(TextScreen, ShowsTheMessageAtTheTopAndTheHintAtTheBottom) {
  host::Frame f;
  DrawTextScreen("ERROR: File not found - 6pozadie.pcx\r\n\r\n", f);
  EXPECT_EQ(f.mode, platform::Machine::kMode13);
  EXPECT_EQ(ReadRow(f, 0), "ERROR: File not found - 6pozadie.pcx");
  EXPECT_EQ(ReadRow(f, 1), "");
  EXPECT_EQ(ReadRow(f, 24), "Press a key to close the window.");
  const std::uint8_t text = f.pixels[1];  // the top bar of the E
  // Column 0 of a glyph is blank, so pixel 1 is the first that can be lit; 0 here would mean
  // background, and the colour check below would test the wrong entry.
  ASSERT_NE(text, 0);
  EXPECT_EQ(f.colors[text][0], 42);
  EXPECT_EQ(f.colors[0][0] + f.colors[0][1] + f.colors[0][2], 0) << "on black";
}

TEST(TextScreen, OldLinesScrollAwayAndTheHintStays) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\r\n";
  host::Frame f;
  DrawTextScreen(text, f);
  EXPECT_EQ(ReadRow(f, 0), "line 7");
  EXPECT_EQ(ReadRow(f, 22), "line 29");
  EXPECT_EQ(ReadRow(f, 23), "");
  EXPECT_EQ(ReadRow(f, 24), "Press a key to close the window.");
}

}  // namespace
