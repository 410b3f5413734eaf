// Makes the game's two pictures from a photo:
//   bounce-pictures [--no-dither] PHOTO.png FOLDER
// writes FOLDER/6picts.pcx (the game's ball and paddle, and a palette made for the photo) and
// FOLDER/6pozadie.pcx (the photo in those colours).

extern "C" {
#include <libimagequant.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "tools/art.h"
#include "tools/pcx_writer.h"
#include "tools/png_io.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
// The monitor shows the 320 x 200 mode at 4:3, so a screen pixel is 1.2 times as tall as wide.
constexpr double kDisplayAspect = 4.0 / 3.0;
constexpr int kBadInput = 2;

struct Fail {
  std::string message;
};

// 320 x 200 pixels of premultiplied RGB, 0 to 255.
using Screen = std::vector<float>;

struct Tap {
  int index;
  float weight;
};

// For each of `count` output pixels over the source span [start, start + length): the source
// pixels under a tent as wide as an output pixel (at least as wide as a source pixel), so that
// shrinking averages and enlarging interpolates. Taps beyond the source's edges are dropped.
std::vector<std::vector<Tap>> Taps(int sourceLength, double start, double length, int count) {
  const double step = length / count;
  const double radius = std::max(step, 1.0);
  std::vector<std::vector<Tap>> taps(count);
  for (int i = 0; i < count; ++i) {
    const double centre = start + (i + 0.5) * step;
    const int first = std::max(0, static_cast<int>(std::floor(centre - radius)));
    const int last = std::min(sourceLength - 1, static_cast<int>(std::ceil(centre + radius)));
    double total = 0;
    for (int s = first; s <= last; ++s) {
      const double w = 1.0 - std::abs(s + 0.5 - centre) / radius;
      if (w > 0) {
        taps[i].push_back({s, static_cast<float>(w)});
        total += w;
      }
    }
    for (Tap& tap : taps[i]) tap.weight = static_cast<float>(tap.weight / total);
  }
  return taps;
}

// Scales the photo to cover the screen as the monitor shows it, centred, cropping what sticks
// out. Transparent parts are laid on black.
Screen CoverScreen(const tools::RgbaImage& photo) {
  double cropWidth = photo.width, cropHeight = photo.height;
  if (cropWidth / cropHeight > kDisplayAspect) {
    cropWidth = cropHeight * kDisplayAspect;
  } else {
    cropHeight = cropWidth / kDisplayAspect;
  }
  const auto across = Taps(photo.width, (photo.width - cropWidth) / 2, cropWidth, kScreenWidth);
  const auto down = Taps(photo.height, (photo.height - cropHeight) / 2, cropHeight, kScreenHeight);

  std::vector<float> rows(static_cast<std::size_t>(photo.height) * kScreenWidth * 3, 0.0f);
  for (int y = 0; y < photo.height; ++y) {
    const std::uint8_t* in = &photo.rgba[4u * y * photo.width];
    float* out = &rows[3u * y * kScreenWidth];
    for (int x = 0; x < kScreenWidth; ++x) {
      for (const Tap& tap : across[x]) {
        const std::uint8_t* p = in + 4 * tap.index;
        const float alpha = tap.weight * p[3] / 255.0f;
        for (int c = 0; c < 3; ++c) out[3 * x + c] += alpha * p[c];
      }
    }
  }
  Screen screen(kScreenWidth * kScreenHeight * 3, 0.0f);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (const Tap& tap : down[y]) {
      const float* in = &rows[3u * tap.index * kScreenWidth];
      float* out = &screen[3u * y * kScreenWidth];
      for (int i = 0; i < kScreenWidth * 3; ++i) out[i] += tap.weight * in[i];
    }
  }
  return screen;
}

struct Rgb {
  std::uint8_t r, g, b;
  bool operator<(const Rgb& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
};

// The colour registers keep 6 bits; as the default pictures do, the file holds them with the
// top bits repeated below, which the loader's division by 4 turns back into the same 6 bits.
std::uint8_t SixBits(std::uint8_t value) {
  const int six = static_cast<int>(std::lround(value * 63.0 / 255.0));
  return static_cast<std::uint8_t>((six << 2) | (six >> 4));
}

struct Pictures {
  tools::IndexedPicture sheet;
  tools::IndexedPicture background;
  tools::RgbPalette palette{};
};

template <typename T, void (*Destroy)(T*)>
struct Deleter {
  void operator()(T* p) const { Destroy(p); }
};
using Attr = std::unique_ptr<liq_attr, Deleter<liq_attr, liq_attr_destroy>>;
using Image = std::unique_ptr<liq_image, Deleter<liq_image, liq_image_destroy>>;
using Result = std::unique_ptr<liq_result, Deleter<liq_result, liq_result_destroy>>;

// Colour 0 stays black: the sprites treat it as transparent. The other 255 are made for the
// photo by libimagequant, which must keep every colour of the game's ball and paddle, so that
// they look as they do over the default pictures.
Pictures MakePictures(const Screen& screen, bool dither) {
  const tools::IndexedPicture sprites = art::DrawSpriteSheet();
  const tools::RgbPalette spriteColours = art::GamePalette();
  std::map<Rgb, int> kept;
  for (std::uint8_t colour : sprites.pixels) {
    if (colour == 0) continue;
    kept[{spriteColours[3 * colour], spriteColours[3 * colour + 1],
          spriteColours[3 * colour + 2]}] = -1;
  }

  std::vector<std::uint8_t> rgba(kScreenWidth * kScreenHeight * 4);
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
    for (int c = 0; c < 3; ++c) {
      rgba[4 * i + c] =
          static_cast<std::uint8_t>(std::lround(std::clamp(screen[3 * i + c], 0.0f, 255.0f)));
    }
    rgba[4 * i + 3] = 255;
  }
  const Attr attr(liq_attr_create());
  if (!attr || liq_set_max_colors(attr.get(), 255) != LIQ_OK ||
      liq_set_min_posterization(attr.get(), 2) != LIQ_OK) {
    throw Fail{"libimagequant would not start"};
  }
  const Image image(liq_image_create_rgba(attr.get(), rgba.data(), kScreenWidth, kScreenHeight, 0));
  if (!image) throw Fail{"libimagequant refused the picture"};
  for (const auto& [colour, index] : kept) {
    liq_image_add_fixed_color(image.get(), {colour.r, colour.g, colour.b, 255});
  }
  liq_result* raw = nullptr;
  if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK) {
    throw Fail{"libimagequant could not make a palette"};
  }
  const Result result(raw);
  liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);
  std::vector<std::uint8_t> indices(kScreenWidth * kScreenHeight);
  if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) !=
      LIQ_OK) {
    throw Fail{"libimagequant could not map the picture"};
  }
  const liq_palette* palette = liq_get_palette(result.get());

  Pictures pictures;
  for (unsigned i = 0; i < palette->count; ++i) {
    const liq_color& c = palette->entries[i];
    pictures.palette[3 * (i + 1)] = SixBits(c.r);
    pictures.palette[3 * (i + 1) + 1] = SixBits(c.g);
    pictures.palette[3 * (i + 1) + 2] = SixBits(c.b);
    const auto it = kept.find({c.r, c.g, c.b});
    if (it != kept.end() && it->second < 0) it->second = static_cast<int>(i + 1);
  }
  for (const auto& [colour, index] : kept) {
    if (index < 0) throw Fail{"libimagequant dropped a colour of the ball or the paddle"};
  }

  pictures.sheet = sprites;
  for (std::uint8_t& colour : pictures.sheet.pixels) {
    if (colour == 0) continue;
    colour = static_cast<std::uint8_t>(kept.at(
        {spriteColours[3 * colour], spriteColours[3 * colour + 1], spriteColours[3 * colour + 2]}));
  }

  // The loader leaves out the last column and row of a picture: one more of each, repeating
  // the edge, lets the photo fill the whole screen. The extra column falls on the start of the
  // next row, which that row then draws over.
  constexpr int kWidth = kScreenWidth + 1;
  constexpr int kHeight = kScreenHeight + 1;
  pictures.background = {kWidth, kHeight, std::vector<std::uint8_t>(kWidth * kHeight)};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int from =
          std::min(y, kScreenHeight - 1) * kScreenWidth + std::min(x, kScreenWidth - 1);
      pictures.background.pixels[y * kWidth + x] = static_cast<std::uint8_t>(indices[from] + 1);
    }
  }
  return pictures;
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw Fail{"cannot write " + path.string()};
}

int Usage() {
  std::cerr << "usage: bounce-pictures [--no-dither] PHOTO.png FOLDER\n";
  return kBadInput;
}

}  // namespace

int main(int argc, char** argv) {
  bool dither = true;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-dither") {
      dither = false;
    } else if (arg.empty() || arg[0] == '-') {
      return Usage();
    } else {
      names.push_back(arg);
    }
  }
  if (names.size() != 2) return Usage();
  const fs::path photoPath = names[0];
  const fs::path folder = names[1];

  try {
    std::error_code error;
    if (fs::is_directory(photoPath, error))
      throw Fail{photoPath.string() + ": a folder, not a PNG"};
    tools::RgbaImage photo;
    std::string message;
    if (!tools::ReadPng(photoPath.string(), photo, message)) throw Fail{message};
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) {
      throw Fail{"cannot write into " + folder.string() + ": " +
                 (error ? error.message() : "not a folder")};
    }
    const Pictures pictures = MakePictures(CoverScreen(photo), dither);
    WriteFile(folder / "6picts.pcx", tools::EncodePcx(pictures.sheet, pictures.palette));
    WriteFile(folder / "6pozadie.pcx", tools::EncodePcx(pictures.background, pictures.palette));
  } catch (const Fail& fail) {
    std::cerr << "bounce-pictures: " << fail.message << "\n";
    return kBadInput;
  }
  return 0;
}
