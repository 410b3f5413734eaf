/*
 * Moves 8-bit RGBA pixels between PNG files and memory through libpng's simplified API. Reading
 * goes in two steps, header first and pixels second, so the size can be checked before the pixel
 * buffer is allocated. Both directions report failure by returning false with the path and a
 * reason in `error`.
 */
#include "tools/png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tools {
namespace {

// Larger photos than this are refused rather than decoded into gigabytes.
constexpr std::uint64_t kMaxPixels = 64u << 20;

// Frees only what libpng hangs on the struct, which itself lives on the stack.
struct ImageFreer {
  void operator()(png_image* image) const { png_image_free(image); }
};

}  // namespace

bool ReadPng(const std::string& path, RgbaImage& image, std::string& error) {
  // libpng's simplified reader reports a missing file only as "fopen failed"; say why.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  const std::unique_ptr<png_image, ImageFreer> freer(&png);
  const bool begun = png_image_begin_read_from_stdio(&png, file) != 0;
  if (!begun || PNG_IMAGE_FAILED(png)) {
    std::fclose(file);
    error = path + ": not a PNG file (" + png.message + ")";
    return false;
  }
  // Widened first, as 65536 x 65536 would wrap to 0 in 32 bits; 8192 x 8192 just passes.
  if (static_cast<std::uint64_t>(png.width) * png.height > kMaxPixels) {
    std::fclose(file);
    error = path + ": too large (" + std::to_string(png.width) + " x " +
            std::to_string(png.height) + " pixels)";
    return false;
  }
  // Must precede PNG_IMAGE_SIZE, which takes the bytes per pixel from the format.
  png.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
  const bool finished = png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) != 0;
  std::fclose(file);
  if (!finished || PNG_IMAGE_FAILED(png)) {
    error = path + ": broken PNG file (" + png.message + ")";
    return false;
  }
  // `image` is touched only on success.
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgba = std::move(pixels);
  return true;
}

// `image.rgba` must hold 4 * width * height bytes, since libpng gets only the pointer.
bool WritePng(const std::string& path, const RgbaImage& image, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = png_image_write_to_stdio(&png, file, 0, image.rgba.data(), 0, nullptr) != 0;
  // Closing flushes buffered bytes, so a full disk may show only here.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    error = path + ": " + (written ? std::string(std::strerror(errno)) : png.message);
    png_image_free(&png);
    return false;
  }
  return true;
}

}  // namespace tools
