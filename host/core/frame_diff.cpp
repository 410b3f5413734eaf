/*
 * Compares two latched frames row by row and gives the differing parts as rectangles in picture
 * pixels. Changed rows that lie close together gather into one run, whose left and right edges
 * widen as rows join; the run becomes a rectangle when the gap to the next changed row is too wide
 * or the picture ends. More rectangles than the limit collapse into one box around them all.
 */
#include "host/core/frame_diff.h"

#include <algorithm>
#include <cstring>

#include "host/core/frame.h"

namespace host {

namespace {
constexpr int kWidth = kFrameWidth;
constexpr int kHeight = kFrameHeight;
constexpr int kJoinGap = 4;
constexpr std::size_t kMostAreas = 6;

Rect Bounds(const std::vector<Rect>& areas) {
  Rect all = areas.front();
  for (const Rect& r : areas) {
    // The right and bottom edges are taken before x and y move, because w and h still count from
    // the old corner.
    const int x1 = std::max(all.x + all.w, r.x + r.w);
    const int y1 = std::max(all.y + all.h, r.y + r.h);
    all.x = std::min(all.x, r.x);
    all.y = std::min(all.y, r.y);
    all.w = x1 - all.x;
    all.h = y1 - all.y;
  }
  return all;
}
}  // namespace

std::vector<Rect> ChangedAreas(const Frame& before, const Frame& after) {
  if (before.mode != after.mode || before.colors != after.colors) {
    return {{0, 0, kWidth, kHeight}};
  }
  std::vector<Rect> areas;
  int runTop = -1, runBottom = -1, left = kWidth, right = 0;
  auto close = [&] {
    if (runTop >= 0) areas.push_back({left, runTop, right - left, runBottom - runTop});
    runTop = -1;
    left = kWidth;
    right = 0;
  };
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* a = before.pixels.data() + y * kWidth;
    const std::uint8_t* b = after.pixels.data() + y * kWidth;
    if (std::memcmp(a, b, kWidth) == 0) continue;
    // runBottom is one past the last changed row: after row 10, row 15 gives 15 - 11 = 4 and
    // joins, while row 16 gives 5 and starts a new area.
    if (runTop >= 0 && y - runBottom > kJoinGap) close();
    if (runTop < 0) runTop = y;
    runBottom = y + 1;
    // The rows are known to differ, so both scans stop inside the row without a bounds check.
    int x0 = 0;
    while (a[x0] == b[x0]) ++x0;
    int x1 = kWidth;
    while (a[x1 - 1] == b[x1 - 1]) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  close();
  if (areas.size() > kMostAreas) areas.assign(1, Bounds(areas));
  return areas;
}

Rect ChangedBounds(const Frame& before, const Frame& after) {
  const std::vector<Rect> areas = ChangedAreas(before, after);
  return areas.empty() ? Rect{} : Bounds(areas);
}

}  // namespace host
