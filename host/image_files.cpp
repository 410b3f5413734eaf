/*
 * Writes and reads RGB PNG files through libpng, and builds WAV files in memory byte by byte. Each
 * function reports a failure as false with a message that starts with the path. Files being
 * written are held by an owner that closes them on every return.
 */
#include "host/image_files.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace host {

namespace {

// A unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads errno, so it must come straight after the call that failed.
std::string Describe(const std::string& path) { return path + ": " + std::strerror(errno); }

// Lowest byte first whatever the host's byte order: 0x1234 in 2 bytes gives 34 12.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const std::uint8_t* rgb,
              std::string& error) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    error = Describe(path);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    // Serves both failures, as libpng accepts a null write struct here.
    png_destroy_write_struct(&png, nullptr);
    error = path + ": out of memory";
    return false;
  }
  // libpng reports an error by jumping back here, so this must be set before the first call that
  // writes.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = path + ": PNG encoding failed";
    return false;
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // The row offset is worked out in size_t, since y * width * 3 could overflow an int.
    png_write_row(png, const_cast<png_bytep>(rgb + static_cast<std::size_t>(y) * width * 3));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // stdio may still hold the last bytes, so a full disk may show only at this flush.
  if (std::fflush(f.get()) != 0) {
    error = Describe(path);
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb,
             std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = path + ": " + image.message;
    return false;
  }
  // Asks libpng to convert to 8-bit RGB; PNG_IMAGE_SIZE depends on it, so it is set before the
  // buffer is sized.
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    error = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return true;
}

bool WriteWav(const std::string& path, int sampleRate, const std::vector<std::int16_t>& samples,
              std::string& error) {
  std::vector<std::uint8_t> out;
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The bytes that follow this field: 4 for WAVE, 24 for the fmt chunk and 8 for the data chunk's
  // header, then the samples. Two samples give 36 + 4 = 40.
  PutLe(out, 36 + dataBytes, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);  // PCM
  PutLe(out, 1, 2);  // mono
  PutLe(out, static_cast<std::uint32_t>(sampleRate), 4);
  // Bytes a second, at 2 bytes a sample: 48000 gives 96000.
  PutLe(out, static_cast<std::uint32_t>(sampleRate) * 2, 4);
  PutLe(out, 2, 2);
  PutLe(out, 16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutLe(out, dataBytes, 4);
  // The cast keeps the two's complement bits, so -2 is written as FE FF.
  for (std::int16_t s : samples) PutLe(out, static_cast<std::uint16_t>(s), 2);
  File f(std::fopen(path.c_str(), "wb"));
  if (!f || std::fwrite(out.data(), 1, out.size(), f.get()) != out.size() ||
      std::fflush(f.get()) != 0) {
    error = Describe(path);
    return false;
  }
  return true;
}

}  // namespace host
