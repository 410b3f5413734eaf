/*
 * Turns console text into a picture of a text screen, using a font built into the program.
 * DrawTextScreen has WrapConsoleText cut the text into lines, keeps the last ones that fit, and
 * copies each character's cell from Glyph into the frame dot by dot, with a closing hint on the
 * bottom row. No state is kept between calls. The frame's mode, pixels and colour registers are
 * overwritten, while its serial is left as it was.
 */
#include "host/window/text_screen.h"

#include <algorithm>
#include <cstring>

#include "host/core/frame.h"
#include "platform/machine.h"

namespace host::window {

namespace {

// The printable characters from space to tilde, 5 dots wide and 7 high, row by row.
constexpr const char* kFont[95] = {
    "..... ..... ..... ..... ..... ..... .....",  // space
    "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#..",  // !
    ".#.#. .#.#. ..... ..... ..... ..... .....",  // "
    ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#.",  // #
    "..#.. .#### #.#.. .###. ..#.# ####. ..#..",  // $
    "##... ##..# ...#. ..#.. .#... #..## ...##",  // %
    ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#",  // &
    "..#.. ..#.. ..... ..... ..... ..... .....",  // '
    "...#. ..#.. .#... .#... .#... ..#.. ...#.",  // (
    ".#... ..#.. ...#. ...#. ...#. ..#.. .#...",  // )
    "..... ..#.. #.#.# .###. #.#.# ..#.. .....",  // *
    "..... ..#.. ..#.. ##### ..#.. ..#.. .....",  // +
    "..... ..... ..... ..... ..##. ..#.. .#...",  // ,
    "..... ..... ..... ##### ..... ..... .....",  // -
    "..... ..... ..... ..... ..... .##.. .##..",  // .
    "..... ....# ...#. ..#.. .#... #.... .....",  // /
    ".###. #...# #..## #.#.# ##..# #...# .###.",  // 0
    "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.",  // 1
    ".###. #...# ....# ...#. ..#.. .#... #####",  // 2
    "##### ...#. ..#.. ...#. ....# #...# .###.",  // 3
    "...#. ..##. .#.#. #..#. ##### ...#. ...#.",  // 4
    "##### #.... ####. ....# ....# #...# .###.",  // 5
    "..##. .#... #.... ####. #...# #...# .###.",  // 6
    "##### ....# ...#. ..#.. .#... .#... .#...",  // 7
    ".###. #...# #...# .###. #...# #...# .###.",  // 8
    ".###. #...# #...# .#### ....# ...#. .##..",  // 9
    "..... .##.. .##.. ..... .##.. .##.. .....",  // :
    "..... .##.. .##.. ..... .##.. ..#.. .#...",  // ;
    "...#. ..#.. .#... #.... .#... ..#.. ...#.",  // <
    "..... ..... ##### ..... ##### ..... .....",  // =
    ".#... ..#.. ...#. ....# ...#. ..#.. .#...",  // >
    ".###. #...# ....# ...#. ..#.. ..... ..#..",  // ?
    ".###. #...# ....# .##.# #.#.# #.#.# .###.",  // @
    ".###. #...# #...# ##### #...# #...# #...#",  // A
    "####. #...# #...# ####. #...# #...# ####.",  // B
    ".###. #...# #.... #.... #.... #...# .###.",  // C
    "###.. #..#. #...# #...# #...# #..#. ###..",  // D
    "##### #.... #.... ####. #.... #.... #####",  // E
    "##### #.... #.... ####. #.... #.... #....",  // F
    ".###. #...# #.... #.### #...# #...# .####",  // G
    "#...# #...# #...# ##### #...# #...# #...#",  // H
    ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",  // I
    "..### ...#. ...#. ...#. ...#. #..#. .##..",  // J
    "#...# #..#. #.#.. ##... #.#.. #..#. #...#",  // K
    "#.... #.... #.... #.... #.... #.... #####",  // L
    "#...# ##.## #.#.# #.#.# #...# #...# #...#",  // M
    "#...# #...# ##..# #.#.# #..## #...# #...#",  // N
    ".###. #...# #...# #...# #...# #...# .###.",  // O
    "####. #...# #...# ####. #.... #.... #....",  // P
    ".###. #...# #...# #...# #.#.# #..#. .##.#",  // Q
    "####. #...# #...# ####. #.#.. #..#. #...#",  // R
    ".#### #.... #.... .###. ....# ....# ####.",  // S
    "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",  // T
    "#...# #...# #...# #...# #...# #...# .###.",  // U
    "#...# #...# #...# #...# #...# .#.#. ..#..",  // V
    "#...# #...# #...# #.#.# #.#.# #.#.# .#.#.",  // W
    "#...# #...# .#.#. ..#.. .#.#. #...# #...#",  // X
    "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#..",  // Y
    "##### ....# ...#. ..#.. .#... #.... #####",  // Z
    ".###. .#... .#... .#... .#... .#... .###.",  // [
    "..... #.... .#... ..#.. ...#. ....# .....",  // backslash
    ".###. ...#. ...#. ...#. ...#. ...#. .###.",  // ]
    "..#.. .#.#. #...# ..... ..... ..... .....",  // ^
    "..... ..... ..... ..... ..... ..... #####",  // _
    ".#... ..#.. ..... ..... ..... ..... .....",  // `
    "..... ..... .###. ....# .#### #...# .####",  // a
    "#.... #.... #.##. ##..# #...# #...# ####.",  // b
    "..... ..... .###. #.... #.... #...# .###.",  // c
    "....# ....# .##.# #..## #...# #...# .####",  // d
    "..... ..... .###. #...# ##### #.... .###.",  // e
    "..##. .#..# .#... ###.. .#... .#... .#...",  // f
    "..... .#### #...# #...# .#### ....# .###.",  // g
    "#.... #.... #.##. ##..# #...# #...# #...#",  // h
    "..#.. ..... .##.. ..#.. ..#.. ..#.. .###.",  // i
    "...#. ..... ..##. ...#. ...#. #..#. .##..",  // j
    "#.... #.... #..#. #.#.. ##... #.#.. #..#.",  // k
    ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",  // l
    "..... ..... ##.#. #.#.# #.#.# #...# #...#",  // m
    "..... ..... #.##. ##..# #...# #...# #...#",  // n
    "..... ..... .###. #...# #...# #...# .###.",  // o
    "..... ..... ####. #...# ####. #.... #....",  // p
    "..... ..... .##.# #..## .#### ....# ....#",  // q
    "..... ..... #.##. ##..# #.... #.... #....",  // r
    "..... ..... .###. #.... .###. ....# ####.",  // s
    ".#... .#... ###.. .#... .#... .#..# ..##.",  // t
    "..... ..... #...# #...# #...# #..## .##.#",  // u
    "..... ..... #...# #...# #...# .#.#. ..#..",  // v
    "..... ..... #...# #...# #.#.# #.#.# .#.#.",  // w
    "..... ..... #...# .#.#. ..#.. .#.#. #...#",  // x
    "..... ..... #...# #...# .#### ....# .###.",  // y
    "..... ..... ##### ...#. ..#.. .#... #####",  // z
    "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#.",  // {
    "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",  // |
    ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#...",  // }
    "..... ..... .#... #.#.# ...#. ..... .....",  // ~
};

constexpr std::array<std::uint8_t, kGlyphSize> kUnknown = {0x00, 0x7C, 0x44, 0x44,
                                                           0x44, 0x44, 0x7C, 0x00};

// Colour registers of the text screen, in the text mode's own greys.
constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kText = 7;
constexpr std::uint8_t kHint = 8;

constexpr char kCloseHint[] = "Press a key to close the window.";

}  // namespace

std::array<std::uint8_t, kGlyphSize> Glyph(char c) {
  // Where char is signed, bytes from 0x80 up would be negative; as unsigned they fall above 0x7E
  // and get the box. The range check must come before the lookup, because kFont has entries only
  // for 0x20 to 0x7E: 'A' is 0x41 and so entry 33.
  const auto code = static_cast<unsigned char>(c);
  if (code < 0x20 || code > 0x7E) return kUnknown;
  std::array<std::uint8_t, kGlyphSize> rows{};
  const char* art = kFont[code - 0x20];
  // Seven rows of five dots separated by spaces, placed one dot in from the left so that
  // neighbouring characters keep a column apart.
  for (int r = 0; r < 7; ++r) {
    // Each row takes six characters of the string, five dots and a space, so row r starts at r *
    // 6. Dot 0 becomes bit 6 and dot 4 bit 2: "#...#" gives 0x40 | 0x04 = 0x44. The eighth row of
    // the cell stays zero, which keeps lines of text apart.
    std::uint8_t bits = 0;
    for (int x = 0; x < 5; ++x) {
      if (art[r * 6 + x] == '#') bits = static_cast<std::uint8_t>(bits | (0x40 >> x));
    }
    rows[static_cast<std::size_t>(r)] = bits;
  }
  return rows;
}

// Builds one line at a time and never lets it grow past `columns`. A full line is not emitted
// until something more has to follow it, so a newline right after a full line adds no blank one.
// `columns` must be at least 1: with 0 the cut of a long word would take nothing and the loop
// would not end. Empty text gives no lines.
std::vector<std::string> WrapConsoleText(std::string_view text, int columns) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a line has begun, even an empty one
  auto emit = [&] {
    lines.push_back(line);
    line.clear();
    open = false;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r') {
      ++i;
      continue;
    }
    if (c == '\n') {
      // Emits even when nothing has been put on the line, so "a\n\nb" gives "a", an empty line and
      // "b".
      emit();
      ++i;
      continue;
    }
    open = true;
    if (c == ' ' || c == '\t') {
      // Spaces that no longer fit are dropped instead of starting the next line. Those at the
      // start of a line are kept, so indentation survives.
      if (static_cast<int>(line.size()) < columns) line.push_back(' ');
      ++i;
      continue;
    }
    // The current character is none of the separators, so the word has at least one character and
    // the outer loop moves on. A carriage return ends a word but adds nothing, so the parts on
    // either side of it can join up on the line.
    std::size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' &&
           text[end] != '\r') {
      ++end;
    }
    std::string_view word = text.substr(i, end - i);
    while (!word.empty()) {
      const int room = columns - static_cast<int>(line.size());
      if (static_cast<int>(word.size()) <= room) {
        line.append(word);
        word = {};
      } else if (!line.empty() && static_cast<int>(word.size()) <= columns) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // With 10 columns, "hello world" comes here holding "hello " and 4 columns of room: the
        // space at the end goes, "hello" is emitted, and "world" fits on the next pass.
        emit();
        open = true;
      } else {
        // Longer than a whole line: cut it where the line ends.
        line.append(word.substr(0, static_cast<std::size_t>(room)));
        // With 10 columns and "ab " on the line, a word of 13 letters leaves 7 here and carries 6
        // over. If the line is already full, room is 0: nothing is cut, the line is emitted, and
        // the next pass has the whole width.
        word.remove_prefix(static_cast<std::size_t>(room));
        emit();
        // Part of the word is still to come, and emit has just marked the line as not begun.
        open = true;
      }
    }
    i = end;
  }
  // Text that ends in a newline has no line open here, so it gets no extra blank line at the end.
  if (open) emit();
  return lines;
}

void DrawTextScreen(std::string_view text, Frame& frame) {
  frame.mode = platform::Machine::kMode13;
  frame.pixels.fill(kBlack);
  // Clears all the registers first, so that no colours of an earlier picture remain beside the two
  // set below.
  frame.colors = {};
  frame.colors[kText] = {42, 42, 42};
  frame.colors[kHint] = {21, 21, 21};

  auto put = [&](int row, std::string_view line, std::uint8_t colour) {
    // Only the columns are checked here; the caller must keep `row` below kTextRows, or the writes
    // would leave the picture. Dots that are not set are skipped, so the background stays as it
    // was filled.
    for (int col = 0; col < kTextColumns && col < static_cast<int>(line.size()); ++col) {
      const auto glyph = Glyph(line[static_cast<std::size_t>(col)]);
      for (int y = 0; y < kGlyphSize; ++y) {
        for (int x = 0; x < kGlyphSize; ++x) {
          if ((glyph[static_cast<std::size_t>(y)] & (0x80 >> x)) == 0) continue;
          const int px = col * kGlyphSize + x;
          const int py = row * kGlyphSize + y;
          frame.pixels[static_cast<std::size_t>(py * kFrameWidth + px)] = colour;
        }
      }
    }
  };
  auto lines = WrapConsoleText(text, kTextColumns);
  // Two rows stay free for the hint; older lines scroll away as on a real screen.
  const std::size_t room = kTextRows - 2;
  const std::size_t skip = lines.size() > room ? lines.size() - room : 0;
  for (std::size_t k = skip; k < lines.size(); ++k)
    put(static_cast<int>(k - skip), lines[k], kText);
  // The hint takes the last row, so the row above it is left blank between the text and the hint.
  put(kTextRows - 1, kCloseHint, kHint);
}

}  // namespace host::window
