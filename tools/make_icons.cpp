// Draws the program's icon, the game's ball, as PNGs of the sizes asked for and as an SVG:
//   make_icons OUTDIR [SIZE...]   (default sizes 16 32 48 64 128 256)
// writes OUTDIR/bounce-SIZE.png and OUTDIR/bounce.svg.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/art.h"
#include "tools/png_io.h"

namespace {

constexpr int kDefaultSizes[] = {16, 32, 48, 64, 128, 256};
constexpr int kMaxSize = 4096;
// As the 15-pixel sprite sits in a 16-pixel square: a sliver of margin all round.
constexpr double kBallShare = 15.0 / 16.0;
// Samples a pixel side for the anti-aliased edge.
constexpr int kSamples = 4;

std::uint8_t Byte(double value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

// The ball shaded as the sprite is, at full colour depth, with the disc's edge covering each
// pixel in the share its samples say.
tools::RgbaImage DrawIcon(int size) {
  tools::RgbaImage icon{size, size, std::vector<std::uint8_t>(4u * size * size, 0)};
  const double radius = size * kBallShare / 2;
  const double centre = size / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0;
      int inside = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double dx = (x + (sx + 0.5) / kSamples - centre) / radius;
          const double dy = (y + (sy + 0.5) / kSamples - centre) / radius;
          if (dx * dx + dy * dy > 1.0) continue;
          const art::BallColour c = art::BallColourAt(dx, dy);
          r += c.r;
          g += c.g;
          b += c.b;
          ++inside;
        }
      }
      if (inside == 0) continue;
      std::uint8_t* pixel = &icon.rgba[4u * (y * size + x)];
      pixel[0] = Byte(r / inside);
      pixel[1] = Byte(g / inside);
      pixel[2] = Byte(b / inside);
      pixel[3] = Byte(255.0 * inside / (kSamples * kSamples));
    }
  }
  return icon;
}

std::string Hex(const art::BallColour& c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", Byte(c.r), Byte(c.g), Byte(c.b));
  return text;
}

// The sprite's shading is brightest at its highlight and darkens away from it, so a radial
// gradient focused on the highlight draws much the same ball in a few lines.
std::string IconSvg() {
  // The highlight: the middle of the brightest spot of the shading, found on a fine grid.
  double best = -1, fx = 0, fy = 0;
  int count = 0;
  for (int i = -100; i <= 100; ++i) {
    for (int j = -100; j <= 100; ++j) {
      const double dx = i / 100.0, dy = j / 100.0;
      if (dx * dx + dy * dy > 1.0) continue;
      const art::BallColour c = art::BallColourAt(dx, dy);
      const double brightness = c.r + c.g + c.b;
      if (brightness > best + 1e-9) {
        best = brightness;
        fx = fy = 0;
        count = 0;
      }
      if (brightness > best - 1e-9) {
        fx += dx;
        fy += dy;
        ++count;
      }
    }
  }
  fx /= count;
  fy /= count;
  // A focused gradient paints circles: the one of offset t has its centre at (1 - t) of the
  // way from the centre to the highlight and radius t. Each stop takes the mean colour of
  // the shading around its circle.
  std::string stops;
  constexpr int kStops = 16;
  constexpr int kAround = 90;
  constexpr double kPi = 3.14159265358979323846;
  for (int k = 0; k <= kStops; ++k) {
    const double t = static_cast<double>(k) / kStops;
    art::BallColour mean{0, 0, 0};
    for (int a = 0; a < kAround; ++a) {
      const double angle = 2 * kPi * a / kAround;
      // Just inside the rim, where the shading is still defined.
      const double along = std::min(t, 1 - 1e-6);
      const art::BallColour c = art::BallColourAt((1 - t) * fx + along * std::cos(angle),
                                                  (1 - t) * fy + along * std::sin(angle));
      mean.r += c.r / kAround;
      mean.g += c.g / kAround;
      mean.b += c.b / kAround;
    }
    char offset[16];
    std::snprintf(offset, sizeof offset, "%.4f", t);
    stops +=
        std::string("      <stop offset=\"") + offset + "\" stop-color=\"" + Hex(mean) + "\"/>\n";
  }
  const double r = 128 * kBallShare;
  char geometry[160];
  std::snprintf(geometry, sizeof geometry,
                "cx=\"128\" cy=\"128\" r=\"%.3f\" fx=\"%.3f\" fy=\"%.3f\"", r, 128 + fx * r,
                128 + fy * r);
  return std::string(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
             "viewBox=\"0 0 256 256\">\n"
             "  <title>bounce</title>\n"
             "  <defs>\n"
             "    <radialGradient id=\"ball\" gradientUnits=\"userSpaceOnUse\" ") +
         geometry + ">\n" + stops +
         "    </radialGradient>\n"
         "  </defs>\n"
         "  <circle cx=\"128\" cy=\"128\" r=\"" +
         std::to_string(r) +
         "\" fill=\"url(#ball)\"/>\n"
         "</svg>\n";
}

bool ParseSize(const std::string& text, int& size) {
  if (text.empty() || text.size() > 4 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  size = std::stoi(text);
  return size >= 1 && size <= kMaxSize;
}

int Usage() {
  std::cerr << "usage: make_icons OUTDIR [SIZE...]   (sizes 1 to " << kMaxSize
            << ", default 16 32 48 64 128 256)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return Usage();
  const std::filesystem::path folder = argv[1];
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) {
    int size = 0;
    if (!ParseSize(argv[i], size)) return Usage();
    sizes.push_back(size);
  }
  if (sizes.empty()) sizes.assign(std::begin(kDefaultSizes), std::end(kDefaultSizes));

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::cerr << "make_icons: cannot make " << folder.string() << ": " << error.message() << "\n";
    return 1;
  }
  for (int size : sizes) {
    std::string message;
    const std::string path = (folder / ("bounce-" + std::to_string(size) + ".png")).string();
    if (!tools::WritePng(path, DrawIcon(size), message)) {
      std::cerr << "make_icons: " << message << "\n";
      return 1;
    }
  }
  const std::filesystem::path svg = folder / "bounce.svg";
  std::ofstream out(svg, std::ios::trunc);
  out << IconSvg();
  out.close();
  if (!out) {
    std::cerr << "make_icons: cannot write " << svg.string() << "\n";
    return 1;
  }
  return 0;
}
