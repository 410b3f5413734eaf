#include "tools/art.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace art {
namespace {

struct Colour {
  double r, g, b;
};

struct Stop {
  double at;  // 0 at the first entry of the ramp, 1 at the last
  Colour colour;
};

// Rounds to the 6 bits that a colour register keeps and repeats the top bits below, so that
// the file holds full-range bytes that divide by 4 back to the register value.
std::uint8_t Component(double value) {
  const double clamped = std::clamp(value, 0.0, 255.0);
  const auto six = static_cast<std::uint8_t>(std::lround(clamped * 63.0 / 255.0));
  return static_cast<std::uint8_t>((six << 2) | (six >> 4));
}

void SetColour(tools::RgbPalette& palette, int index, Colour c) {
  palette[3 * index] = Component(c.r);
  palette[3 * index + 1] = Component(c.g);
  palette[3 * index + 2] = Component(c.b);
}

Colour RampColour(std::initializer_list<Stop> stops, double at) {
  const Stop* lower = stops.begin();
  const Stop* upper = stops.begin();
  for (const Stop* s = stops.begin(); s != stops.end(); ++s) {
    if (s->at <= at) lower = s;
    if (s->at >= at) {
      upper = s;
      break;
    }
  }
  const double span = upper->at - lower->at;
  const double f = span > 0 ? (at - lower->at) / span : 0.0;
  return {lower->colour.r + f * (upper->colour.r - lower->colour.r),
          lower->colour.g + f * (upper->colour.g - lower->colour.g),
          lower->colour.b + f * (upper->colour.b - lower->colour.b)};
}

void FillRamp(tools::RgbPalette& palette, int first, int count, std::initializer_list<Stop> stops) {
  for (int i = 0; i < count; ++i) {
    const double at = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
    SetColour(palette, first + i, RampColour(stops, at));
  }
}

// A 4 x 4 ordered dither: neighbouring ramp entries differ by one register step at most, so
// mixing them only hides the bands and never shows as a pattern.
double DitherThreshold(int x, int y) {
  static constexpr int kBayer[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (kBayer[y & 3][x & 3] + 0.5) / 16.0;
}

// A shade from 0 to 1 as an entry of a ramp, dithered between the two nearest entries.
std::uint8_t RampEntry(std::uint8_t first, std::uint8_t count, double shade, int x, int y) {
  const double at = std::clamp(shade, 0.0, 1.0) * (count - 1);
  const double whole = std::floor(at);
  int step = static_cast<int>(whole) + (at - whole > DitherThreshold(x, y) ? 1 : 0);
  step = std::clamp(step, 0, count - 1);
  return static_cast<std::uint8_t>(first + step);
}

// Exact shades for the sprites: they are small and seen close, so they are not dithered.
std::uint8_t RampEntry(std::uint8_t first, std::uint8_t count, double shade) {
  const int step = static_cast<int>(std::lround(std::clamp(shade, 0.0, 1.0) * (count - 1)));
  return static_cast<std::uint8_t>(first + step);
}

struct Wave {
  double amplitude, frequency, phase;
};

struct Ridge {
  double base;
  Wave waves[3];
};

// Hill tops as sums of slow sine waves: smooth, and the same on every run.
constexpr Ridge kFarRidge = {128.0, {{9.0, 0.021, 1.3}, {5.0, 0.047, 0.4}, {2.5, 0.11, 2.0}}};
constexpr Ridge kNearRidge = {160.0, {{8.0, 0.017, 4.0}, {4.0, 0.039, 1.1}, {2.0, 0.093, 0.3}}};

double RidgeHeight(const Ridge& ridge, double x) {
  double y = ridge.base;
  for (const Wave& w : ridge.waves) y += w.amplitude * std::sin(w.frequency * x + w.phase);
  return y;
}

// The slope of the broad shape only: the small ripples would light the hills in stripes.
double BroadSlope(const Ridge& ridge, double x) {
  double slope = 0;
  for (const Wave& w : ridge.waves)
    if (w.frequency < 0.05)
      slope += w.amplitude * w.frequency * std::cos(w.frequency * x + w.phase);
  return slope;
}

// Light comes from the upper left: a ridge that falls to the right faces it.
double HillShade(const Ridge& ridge, int x, int y, double depthFalloff) {
  const double depth = y - RidgeHeight(ridge, x);
  const double facing = std::tanh(3.0 * BroadSlope(ridge, x));
  const double nearTop = std::exp(-depth / depthFalloff);
  double shade = 0.6 + 0.22 * facing * nearTop - 0.3 * std::min(depth / 45.0, 1.0);
  if (depth < 1.0) shade += 0.1;
  return shade;
}

struct Puff {
  double dx, dy, radius;
};

struct Cloud {
  double x, y;  // y is the flat underside
  Puff puffs[5];
};

constexpr Cloud kClouds[] = {
    {60, 46, {{0, -2, 10}, {13, -7, 13}, {27, -3, 10}, {-11, 0, 7}, {38, 0, 6}}},
    {202, 30, {{0, -1, 8}, {11, -5, 11}, {24, -4, 12}, {37, -1, 7}, {-9, 0, 5}}},
    {268, 72, {{0, -1, 6}, {8, -3, 8}, {18, -1, 6}, {-7, 0, 4}, {25, 0, 4}}},
    {128, 88, {{0, -1, 5}, {7, -3, 6}, {14, -1, 5}, {-6, 0, 3.5}, {20, 0, 3}}},
};

// How far up inside a cloud a pixel lies, 0 at the underside and 1 at the top, or a negative
// value outside.
double CloudShade(const Cloud& cloud, int x, int y) {
  if (y > cloud.y) return -1;
  double top = cloud.y;
  bool inside = false;
  for (const Puff& p : cloud.puffs) {
    const double cx = cloud.x + p.dx;
    const double cy = cloud.y + p.dy;
    const double ddx = x - cx;
    // r² − r rather than r²: a pixel circle without a lone pixel sticking out at the top.
    const double reach = p.radius * p.radius - p.radius - ddx * ddx;
    if (reach < 0) continue;
    const double half = std::sqrt(reach);
    top = std::min(top, cy - half);
    if (y >= cy - half) inside = true;
  }
  if (!inside) return -1;
  const double height = cloud.y - top;
  return height > 0 ? (cloud.y - y) / height : 0;
}

constexpr int kFloorEdge = 186;  // the lit lip of the floor; the paddle runs below it

std::uint8_t BackgroundPixel(int x, int y) {
  if (y >= kFloorEdge) {
    // Plain rows, undithered: the paddle runs here and must stand out from a quiet ground.
    static constexpr std::uint8_t kFloorSteps[] = {12, 8, 5, 4};
    const int row = y - kFloorEdge;
    return static_cast<std::uint8_t>(kFloorFirst + (row < 4 ? kFloorSteps[row] : 3));
  }
  if (y >= RidgeHeight(kNearRidge, x)) {
    double shade = HillShade(kNearRidge, x, y, 18.0);
    shade -= 0.3 * std::clamp((y - (kFloorEdge - 10.0)) / 10.0, 0.0, 1.0);
    return RampEntry(kNearHillFirst, kNearHillCount, shade, x, y);
  }
  if (y >= RidgeHeight(kFarRidge, x))
    return RampEntry(kFarHillFirst, kFarHillCount, HillShade(kFarRidge, x, y, 25.0), x, y);
  for (const Cloud& cloud : kClouds) {
    const double shade = CloudShade(cloud, x, y);
    if (shade >= 0) return RampEntry(kCloudFirst, kCloudCount, 0.3 + 0.7 * shade, x, y);
  }
  return RampEntry(kSkyFirst, kSkyCount, y / 150.0, x, y);
}

const std::initializer_list<Stop> kBallStops = {{0, {45, 0, 10}},
                                                {0.35, {150, 12, 22}},
                                                {0.7, {235, 60, 40}},
                                                {0.85, {255, 145, 95}},
                                                {1, {255, 245, 235}}};

// The ball is a red sphere lit from the upper left and in front, with a sharp highlight.
double BallShade(double dx, double dy) {
  // Towards the light and the half vector for the highlight.
  const double lx = -0.5, ly = -0.6, lz = 0.62;
  const double ln = std::sqrt(lx * lx + ly * ly + lz * lz);
  const double hx = lx / ln, hy = ly / ln, hz = lz / ln + 1.0;
  const double hn = std::sqrt(hx * hx + hy * hy + hz * hz);
  const double dz = std::sqrt(std::max(0.0, 1.0 - dx * dx - dy * dy));
  const double diffuse = std::max(0.0, (dx * lx + dy * ly + dz * lz) / ln);
  const double highlight = std::pow(std::max(0.0, (dx * hx + dy * hy + dz * hz) / hn), 24);
  return 0.08 + 0.62 * diffuse + 0.45 * highlight;
}

void DrawBall(tools::IndexedPicture& sheet) {
  constexpr double kCentre = 7.0;
  constexpr double kRadius = 7.5;
  for (int y = 0; y < game::kBallSize; ++y) {
    for (int x = 0; x < game::kBallSize; ++x) {
      const double dx = (x - kCentre) / kRadius;
      const double dy = (y - kCentre) / kRadius;
      if (dx * dx + dy * dy > 1.0) continue;
      sheet.pixels[(game::kBallSheetY + y) * sheet.width + game::kBallSheetX + x] =
          RampEntry(kBallFirst, kBallCount, BallShade(dx, dy));
    }
  }
}

void DrawPaddle(tools::IndexedPicture& sheet) {
  // Ramp steps of the bevel, top row to bottom row: lit top edge, body, dark underside.
  static constexpr int kRowSteps[game::kPaddleHeight] = {15, 13, 11, 10, 8, 5, 2};
  for (int y = 0; y < game::kPaddleHeight; ++y) {
    for (int x = 0; x < game::kPaddleWidth; ++x) {
      int step = kRowSteps[y];
      const bool edgeRow = y == 0 || y == game::kPaddleHeight - 1;
      if (x == 0 && !edgeRow) step = 12;
      if (x == game::kPaddleWidth - 1 && !edgeRow) step = 4;
      if (x == game::kPaddleWidth - 1 && y == 0) step = 9;
      if (x == 0 && y == game::kPaddleHeight - 1) step = 5;
      // A soft glint along the body, to the left where the light comes from.
      if (y >= 2 && y <= 4 && x > 0 && x < game::kPaddleWidth - 1) {
        const double glint = std::exp(-((x - 13.0) * (x - 13.0)) / 60.0);
        step = std::min(14, step + static_cast<int>(std::lround(2.0 * glint)));
      }
      sheet.pixels[(game::kPaddleSheetY + y) * sheet.width + game::kPaddleSheetX + x] =
          static_cast<std::uint8_t>(kPaddleFirst + step);
    }
  }
}

}  // namespace

BallColour BallColourAt(double dx, double dy) {
  const Colour c = RampColour(kBallStops, std::clamp(BallShade(dx, dy), 0.0, 1.0));
  return {c.r, c.g, c.b};
}

tools::RgbPalette GamePalette() {
  tools::RgbPalette palette{};
  FillRamp(palette, kGreyFirst, 15, {{0, {17, 17, 17}}, {1, {255, 255, 255}}});
  FillRamp(
      palette, kSkyFirst, kSkyCount,
      {{0, {22, 44, 110}}, {0.55, {80, 140, 205}}, {0.85, {160, 200, 230}}, {1, {225, 225, 215}}});
  FillRamp(palette, kCloudFirst, kCloudCount, {{0, {165, 180, 205}}, {1, {252, 252, 250}}});
  FillRamp(palette, kFarHillFirst, kFarHillCount,
           {{0, {55, 85, 110}}, {0.6, {110, 145, 160}}, {1, {170, 195, 200}}});
  FillRamp(palette, kNearHillFirst, kNearHillCount,
           {{0, {20, 50, 28}}, {0.6, {75, 135, 60}}, {1, {165, 205, 105}}});
  FillRamp(palette, kFloorFirst, kFloorCount, {{0, {12, 14, 22}}, {1, {120, 115, 120}}});
  FillRamp(palette, kBallFirst, kBallCount, kBallStops);
  FillRamp(
      palette, kPaddleFirst, kPaddleCount,
      {{0, {60, 40, 10}}, {0.5, {200, 150, 40}}, {0.8, {245, 210, 100}}, {1, {255, 250, 220}}});
  // The rest is a second grey ramp, so that no entry is left undefined.
  const int rest = kPaddleFirst + kPaddleCount;
  FillRamp(palette, rest, 256 - rest, {{0, {8, 8, 8}}, {1, {248, 248, 248}}});
  return palette;
}

tools::IndexedPicture DrawSpriteSheet() {
  tools::IndexedPicture sheet{kSheetWidth, kSheetHeight,
                              std::vector<std::uint8_t>(kSheetWidth * kSheetHeight, 0)};
  DrawBall(sheet);
  DrawPaddle(sheet);
  return sheet;
}

tools::IndexedPicture DrawBackground() {
  tools::IndexedPicture picture{kBackgroundWidth, kBackgroundHeight,
                                std::vector<std::uint8_t>(kBackgroundWidth * kBackgroundHeight)};
  for (int y = 0; y < kBackgroundHeight; ++y)
    for (int x = 0; x < kBackgroundWidth; ++x)
      picture.pixels[y * kBackgroundWidth + x] = BackgroundPixel(x, y);
  return picture;
}

}  // namespace art
