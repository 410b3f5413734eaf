/*
 * Holds up to three things to show over the picture and draws them as separate bands of pixels
 * stacked from the top: bar, message, panel. The setters only store state and raise the version
 * when something differs, so comparing version numbers tells whether a new Render is needed.
 * Render changes nothing in the overlay; messages run out only through Tick. Drawing the bar and
 * finding the fraction under a point share PlaceBar, so a click lands where the track is seen.
 */
#include "host/window/overlay.h"

#include <algorithm>
#include <cstdio>

#include "host/window/text_screen.h"

namespace host::window {

namespace {

constexpr std::uint32_t kShade = 0xB4000000;  // black, seven tenths covering
constexpr std::uint32_t kText = 0xFFFFFFFF;
constexpr std::uint32_t kTrack = 0xFF606060;
constexpr std::uint32_t kFilled = 0xFFE0E0E0;
// The bar's band, in dots of the letters.
constexpr int kBarDots = 14;

// Lines of text in the band: each glyph of 8 x 8 dots, a dot `dot` pixels square.
void DrawText(Overlay::Band& band, int width, int x, int y, const std::string& text, int dot) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto glyph = Glyph(text[i]);
    const int gx = x + static_cast<int>(i) * kGlyphSize * dot;
    for (int row = 0; row < kGlyphSize; ++row) {
      for (int col = 0; col < kGlyphSize; ++col) {
        // The top bit of a glyph's row is its leftmost dot. Dots that are not set leave the band's
        // shade as it is.
        if ((glyph[static_cast<std::size_t>(row)] & (0x80 >> col)) == 0) continue;
        for (int py = 0; py < dot; ++py) {
          const int yy = y + row * dot + py;
          // Rows and columns outside the band are skipped one by one, so text too long or too low
          // is cut at the edge instead of running into the next row or past the array.
          if (yy < 0 || yy >= band.height) continue;
          for (int px = 0; px < dot; ++px) {
            const int xx = gx + col * dot + px;
            if (xx >= 0 && xx < width) band.argb[static_cast<std::size_t>(yy * width + xx)] = kText;
          }
        }
      }
    }
  }
}

// Fills from x0, y0 up to but not including x1, y1, cut to the band. The colour replaces what was
// there, with no blending; an empty or reversed span draws nothing.
void Fill(Overlay::Band& band, int width, int x0, int y0, int x1, int y1, std::uint32_t argb) {
  for (int y = std::max(0, y0); y < std::min(band.height, y1); ++y) {
    for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
      band.argb[static_cast<std::size_t>(y * width + x)] = argb;
    }
  }
}

}  // namespace

// Parts of a second are dropped. 3723 seconds give 1, 62 % 60 = 2 and 3, so "1:02:03"; 83 seconds
// stay under the hour and give "1:23".
std::string ClockText(std::uint64_t micros) {
  const std::uint64_t s = micros / 1000000;
  char text[32];
  if (s >= 3600) {
    std::snprintf(
        text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
        static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  }
  return text;
}

void Overlay::Say(const std::string& text, std::uint64_t until) {
  // The same text with a new end time counts as a change, so the message can be prolonged.
  if (text == message_ && until == until_) return;
  message_ = text;
  until_ = until;
  ++version_;
}

void Overlay::ClearMessage() { Say("", 0); }

void Overlay::SetBar(const std::optional<Bar>& bar) {
  if (bar == bar_) return;
  bar_ = bar;
  ++version_;
}

void Overlay::SetPanel(const std::vector<std::string>& lines, bool centred) {
  if (lines == panel_ && centred == centred_) return;
  panel_ = lines;
  centred_ = centred;
  ++version_;
}

void Overlay::Tick(std::uint64_t now) {
  // The message goes at the very moment `until_`, not after it; 0 never runs out.
  if (!message_.empty() && until_ != 0 && now >= until_) ClearMessage();
}

// Whole pixels per font dot: 480 rows give 1, 1080 give 3, and from 2400 on it stays at 8. The
// lower limit keeps it from being 0 in pictures under 300 rows.
int Overlay::Dot(int height) { return std::clamp(height / 300, 1, 8); }

// Reads `bar_` unchecked, so callers must know there is a bar. Each text has a cell free on both
// sides: at 640 x 480 with "1:23" and "10:00", the track runs from 6 * 8 = 48 to 640 - 7 * 8 =
// 584.
Overlay::BarPlace Overlay::PlaceBar(int width, int height) const {
  const int dot = Dot(height);
  const int cell = kGlyphSize * dot;
  BarPlace place;
  place.left = (static_cast<int>(bar_->left.size()) + 2) * cell;
  place.right = width - (static_cast<int>(bar_->right.size()) + 2) * cell;
  // Texts that leave no room shrink the track to nothing, never to a negative length.
  if (place.right < place.left) place.right = place.left;
  return place;
}

std::vector<Overlay::Band> Overlay::Render(int width, int height) const {
  std::vector<Band> bands;
  if (width <= 0 || height <= 0) return bands;
  const int dot = Dot(height);
  const int cell = kGlyphSize * dot;
  // The bar along the top, over the sky: the paddle runs along the bottom.
  int top = 0;
  if (bar_) {
    Band band;
    band.height = std::min(height, kBarDots * dot);
    band.y = 0;
    band.argb.assign(static_cast<std::size_t>(width * band.height), kShade);
    DrawText(band, width, cell, 3 * dot, bar_->left, dot);
    const BarPlace place = PlaceBar(width, height);
    DrawText(band, width, place.right + cell, 3 * dot, bar_->right, dot);
    const int mid = 7 * dot;
    Fill(band, width, place.left, mid - dot, place.right, mid + dot, kTrack);
    // Half of a track from 48 to 584 ends at 48 + 268 = 316. The order of the fills matters: the
    // filled part covers the track, and the handle covers both.
    const int at = place.left + static_cast<int>(std::clamp(bar_->fraction, 0.0, 1.0) *
                                                 (place.right - place.left));
    Fill(band, width, place.left, mid - dot, at, mid + dot, kFilled);
    Fill(band, width, at - dot, mid - 4 * dot, at + dot, mid + 4 * dot, kText);
    top = band.height;
    bands.push_back(std::move(band));
  }
  if (!message_.empty() && top < height) {
    // One cell stays free at each side, and even the narrowest picture wraps at one column.
    const int columns = std::max(1, width / cell - 2);
    std::vector<std::string> lines = WrapConsoleText(message_, columns);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    Band band;
    band.y = top;
    // One line takes 16 dots: 3 above the glyph, its 8, and 5 below. Whatever does not fit under
    // the bar is cut.
    band.height = std::min(height - top, (static_cast<int>(lines.size()) * 10 + 6) * dot);
    band.argb.assign(static_cast<std::size_t>(width * band.height), kShade);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      DrawText(band, width, cell, (3 + static_cast<int>(i) * 10) * dot, lines[i], dot);
    }
    top = band.y + band.height;
    bands.push_back(std::move(band));
  }
  if (!panel_.empty() && top < height) {
    const int columns = std::max(1, width / cell - 2);
    std::vector<std::string> lines;
    for (const std::string& line : panel_) {
      std::vector<std::string> wrapped = WrapConsoleText(line, columns);
      // An empty panel line must still take up a row, as it separates groups of lines.
      if (wrapped.empty()) wrapped.emplace_back();
      lines.insert(lines.end(), wrapped.begin(), wrapped.end());
    }
    // Ten dots a line where they fit under the bands above, else the font's own eight: the
    // help fits the smallest window.
    const int room = height - top;
    const int count = static_cast<int>(lines.size());
    // With only the bar above in a picture 480 high, 466 rows are left: 46 lines need just that
    // and keep ten dots, 47 would need 476 and get eight.
    const int pitch = (count * 10 + 6) * dot <= room ? 10 : 8;
    Band band;
    band.height = std::min(room, (count * pitch + 6) * dot);
    // In the middle of the picture where it can be, else just under the bands above.
    band.y = std::max(top, (height - band.height) / 2);
    band.argb.assign(static_cast<std::size_t>(width * band.height), kShade);
    std::size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Using the longest line's width for every line gives them one left edge, with the block as
      // a whole in the middle.
      const std::size_t used = centred_ ? lines[i].size() : longest;
      const int x = std::max(0, (width - static_cast<int>(used) * cell) / 2);
      DrawText(band, width, x, (3 + static_cast<int>(i) * pitch) * dot, lines[i], dot);
    }
    bands.push_back(std::move(band));
  }
  return bands;
}

// The whole height of the band counts, not just the thin track. Points left of the track give 0
// and points right of it 1, so the ends are easy to hit.
std::optional<double> Overlay::BarFractionAt(int x, int y, int width, int height) const {
  if (!bar_ || width <= 0 || height <= 0) return std::nullopt;
  const int bandHeight = std::min(height, kBarDots * Dot(height));
  if (y < 0 || y >= bandHeight || x < 0 || x >= width) return std::nullopt;
  const BarPlace place = PlaceBar(width, height);
  // A track without length would make the division below one by zero.
  if (place.right <= place.left) return 0.0;
  return std::clamp(static_cast<double>(x - place.left) / (place.right - place.left), 0.0, 1.0);
}

}  // namespace host::window
