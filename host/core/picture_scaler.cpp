/*
 * Scales a picture of palette indices to any output size with one table of taps per axis.
 * SetOutput builds the tables, and until it has run Draw has nothing to fill. Draw turns the
 * changed source rectangle into an output range with OutputSpan, has Line mix each needed source
 * row across, then mixes two such lines down. Colours are looked up before mixing, since palette
 * indices cannot be averaged.
 */
#include "host/core/picture_scaler.h"

#include <algorithm>
#include <cstring>

namespace host {

// For 1920 x 1080, 5760 >= 4320, so the height rules: 1440 x 1080 at x = 240. For 1080 x 1920 the
// width rules: 1080 x 810 at y = 555. The products are 64-bit because they could overflow an int.
Rect FitPicture(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  Rect r;
  if (std::int64_t{width} * 3 >= std::int64_t{height} * 4) {
    r.h = height;
    r.w = static_cast<int>(std::int64_t{height} * 4 / 3);
  } else {
    r.w = width;
    r.h = static_cast<int>(std::int64_t{width} * 3 / 4);
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

// From 2 pixels to 3, output 0 takes source 0, output 1 spans 2 to 4 thirds and mixes both with
// weight 128, and output 2 takes source 1.
std::vector<AxisTap> SharpAxis(int source, int destination) {
  std::vector<AxisTap> taps(static_cast<std::size_t>(std::max(destination, 0)));
  if (source <= 0 || destination <= 0) return taps;
  const std::int64_t s = source;
  const std::int64_t d = destination;
  for (std::int64_t i = 0; i < d; ++i) {
    AxisTap& tap = taps[static_cast<std::size_t>(i)];
    if (d < s) {
      // Shrinking: the source pixel under the output pixel's centre.
      tap.first = tap.second = static_cast<std::uint16_t>(((2 * i + 1) * s) / (2 * d));
      continue;
    }
    // Output pixel i covers source span [i, i + 1) * s / d, here in units of 1/d source pixel.
    const std::int64_t lo = i * s;
    // Here d >= s, so the span is at most one source pixel long and touches two at most, which is
    // why one tap with two pixels is enough.
    const std::int64_t hi = lo + s;
    const std::int64_t a = lo / d;
    // The end is exclusive: a span that stops exactly on a seam does not reach the next pixel.
    const std::int64_t b = (hi - 1) / d;
    tap.first = tap.second = static_cast<std::uint16_t>(a);
    if (a == b) continue;
    // Straddles the seam at b: the second pixel's share of the span.
    const std::int64_t w = ((hi - b * d) * 256 + s / 2) / s;
    // Shares that round to 0 or 256 become plain copies, so a weight other than 0 is always 1 to
    // 255, and a weight of 0 means the second pixel need not be read.
    if (w <= 0) continue;
    if (w >= 256) {
      tap.first = tap.second = static_cast<std::uint16_t>(b);
      continue;
    }
    tap.second = static_cast<std::uint16_t>(b);
    tap.weight = static_cast<std::uint16_t>(w);
  }
  return taps;
}

PictureScaler::PictureScaler(int sourceWidth, int sourceHeight)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight) {}

void PictureScaler::SetOutput(int width, int height) {
  columns_ = SharpAxis(sourceWidth_, width);
  rows_ = SharpAxis(sourceHeight_, height);
  // Lines are indexed by output column, so each needs room for the full width even when Draw fills
  // only part of it.
  for (auto& line : lines_) line.assign(columns_.size(), 0);
  lineRow_[0] = lineRow_[1] = -1;
}

void PictureScaler::OutputSpan(const std::vector<AxisTap>& taps, int from, int to, int& first,
                               int& last) {
  // Taps only move forward, so the outputs touching [from, to) are one run.
  auto touches = [&](const AxisTap& t) {
    return (t.first >= from && t.first < to) ||
           (t.weight != 0 && t.second >= from && t.second < to);
  };
  const auto begin = std::find_if(taps.begin(), taps.end(), touches);
  if (begin == taps.end()) {
    first = last = 0;
    return;
  }
  // The base of the reverse iterator lies one past the last match, which makes `last` exclusive.
  // When shrinking, some source pixels are in no tap; the range is then empty and Draw changes
  // nothing.
  const auto end = std::find_if(taps.rbegin(), taps.rend(), touches).base();
  first = static_cast<int>(begin - taps.begin());
  last = static_cast<int>(end - taps.begin());
}

const std::uint32_t* PictureScaler::Line(const std::uint8_t* source, const std::uint32_t* colours,
                                         int row, int first, int last) {
  for (int k = 0; k < 2; ++k) {
    if (lineRow_[k] == row) return lines_[k].data();
  }
  // Draw holds two lines at once. Filling the slots in turn means a miss on its second row
  // overwrites the older line and leaves the first row's in place.
  const int k = nextLine_;
  nextLine_ ^= 1;
  lineRow_[k] = row;
  std::uint32_t* line = lines_[k].data();
  const std::uint8_t* src = source + static_cast<std::size_t>(row) * sourceWidth_;
  for (int i = first; i < last; ++i) {
    const AxisTap& t = columns_[static_cast<std::size_t>(i)];
    const std::uint32_t a = colours[src[t.first]];
    line[i] = t.weight == 0 ? a : Mix(a, colours[src[t.second]], t.weight);
  }
  return line;
}

Rect PictureScaler::Draw(const std::uint8_t* source, const std::uint32_t* colours, Rect changed,
                         std::uint32_t* out, std::size_t pitch) {
  // Clipping keeps the part inside the picture: x = -5 with w = 8 leaves columns 0 to 2.
  const int left = std::max(changed.x, 0);
  const int top = std::max(changed.y, 0);
  const int right = std::min(changed.x + changed.w, sourceWidth_);
  const int bottom = std::min(changed.y + changed.h, sourceHeight_);
  if (left >= right || top >= bottom || columns_.empty() || rows_.empty()) return {};
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  OutputSpan(columns_, left, right, x0, x1);
  OutputSpan(rows_, top, bottom, y0, y1);
  if (x0 >= x1 || y0 >= y1) return {};
  // Lines are cached by source row for one call only: the columns differ between calls.
  lineRow_[0] = lineRow_[1] = -1;
  const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t);
  for (int j = y0; j < y1; ++j) {
    const AxisTap& t = rows_[static_cast<std::size_t>(j)];
    std::uint32_t* dst = out + static_cast<std::size_t>(j) * pitch;
    const std::uint32_t* a = Line(source, colours, t.first, x0, x1);
    if (t.weight == 0) {
      std::memcpy(dst + x0, a + x0, bytes);
      continue;
    }
    const std::uint32_t* b = Line(source, colours, t.second, x0, x1);
    for (int i = x0; i < x1; ++i) dst[i] = Mix(a[i], b[i], t.weight);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace host
