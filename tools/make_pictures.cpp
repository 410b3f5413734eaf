// Draws the game's default pictures and writes them as PCX files into a folder:
//   make_pictures FOLDER [--preview FILE.png]
// The preview is what the player sees at the start of play, through the 6-bit colour registers.

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "game/sprite_sheet.h"
#include "tools/art.h"
#include "tools/pcx_writer.h"

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kStartBallX = 160;
constexpr int kStartBallY = 100;
constexpr int kStartPaddleX = 160;

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// The loader draws a picture without its last column of BytesPerLine and its last row.
void DrawAsLoaded(const tools::IndexedPicture& picture, std::vector<std::uint8_t>& screen) {
  const int columns = tools::PcxBytesPerLine(picture.width) - 1;
  for (int y = 0; y + 1 < picture.height && y < kScreenHeight; ++y)
    for (int x = 0; x < columns && x < picture.width && x < kScreenWidth; ++x)
      screen[y * kScreenWidth + x] = picture.pixels[y * picture.width + x];
}

void DrawSprite(const tools::IndexedPicture& sheet, int sx, int sy, int width, int height, int x,
                int y, std::vector<std::uint8_t>& screen) {
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const std::uint8_t colour = sheet.pixels[(sy + row) * sheet.width + sx + col];
      if (colour != 0) screen[(y + row) * kScreenWidth + x + col] = colour;
    }
  }
}

// libpng reports its failures by a long jump back here, so nothing that this frame changes
// lives across the jump.
bool EncodePng(png_structp png, png_infop info, std::FILE* file, const std::uint8_t* rgb) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y) png_write_row(png, rgb + y * kScreenWidth * 3);
  png_write_end(png, nullptr);
  return true;
}

bool WritePreview(const std::string& path, const tools::IndexedPicture& sheet,
                  const tools::IndexedPicture& background, const tools::RgbPalette& palette) {
  std::vector<std::uint8_t> screen(kScreenWidth * kScreenHeight, 0);
  DrawAsLoaded(sheet, screen);
  DrawAsLoaded(background, screen);
  DrawSprite(sheet, game::kBallSheetX, game::kBallSheetY, game::kBallSize, game::kBallSize,
             kStartBallX, kStartBallY, screen);
  DrawSprite(sheet, game::kPaddleSheetX, game::kPaddleSheetY, game::kPaddleWidth,
             game::kPaddleHeight, kStartPaddleX, game::kPaddleTop, screen);

  std::vector<std::uint8_t> rgb(screen.size() * 3);
  for (std::size_t i = 0; i < screen.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      const std::uint8_t six = palette[3 * screen[i] + c] >> 2;
      rgb[3 * i + c] = static_cast<std::uint8_t>((six << 2) | (six >> 4));
    }
  }

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  const bool encoded = info != nullptr && EncodePng(png, info, file, rgb.data());
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && encoded;
}

int Usage() {
  std::cerr << "usage: make_pictures FOLDER [--preview FILE.png]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path folder;
  std::string preview;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--preview") {
      if (++i == argc) return Usage();
      preview = argv[i];
    } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
      folder = arg;
    } else {
      return Usage();
    }
  }
  if (folder.empty()) return Usage();

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::cerr << "make_pictures: cannot make " << folder << ": " << error.message() << "\n";
    return 1;
  }

  const tools::RgbPalette palette = art::GamePalette();
  const tools::IndexedPicture sheet = art::DrawSpriteSheet();
  const tools::IndexedPicture background = art::DrawBackground();
  // The background's own trailer is never read by the game; it carries the same colours so
  // that any picture viewer shows it as the game does.
  const struct {
    const char* name;
    const tools::IndexedPicture& picture;
  } outputs[] = {{"6picts.pcx", sheet}, {"6pozadie.pcx", background}};
  for (const auto& output : outputs) {
    if (!WriteFile(folder / output.name, tools::EncodePcx(output.picture, palette))) {
      std::cerr << "make_pictures: cannot write " << (folder / output.name) << "\n";
      return 1;
    }
  }
  if (!preview.empty() && !WritePreview(preview, sheet, background, palette)) {
    std::cerr << "make_pictures: cannot write " << preview << "\n";
    return 1;
  }
  return 0;
}
