/*
 * Writes and reads 8-bit RGB pictures through libpng. Writing goes through a stdio file with
 * callbacks for data and errors: a failure leaves its reason in a PngFailure and jumps back into
 * Encode, which frees libpng's structures and returns false to WritePng. Reading uses libpng's
 * simplified interface, which reports by return value and needs no jump.
 */
#include "host/session/image_files.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/session/report.h"

namespace host {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string Describe(const std::string& path) {
  return Printable(path) + ": " + std::strerror(errno);
}

// libpng reports through these instead of its own lines on standard error.
struct PngFailure {
  std::string reason;
};

// libpng requires that this does not return. The first reason is kept, so the system's message
// stored by OnPngWrite is not replaced by its general "write failed".
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  if (failure->reason.empty()) failure->reason = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* f = static_cast<std::FILE*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, size, f) != size) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    failure->reason = std::strerror(errno);
    png_error(png, "write failed");
  }
}

void OnPngFlush(png_structp png) { std::fflush(static_cast<std::FILE*>(png_get_io_ptr(png))); }

bool Encode(std::FILE* f, int width, int height, const std::uint8_t* rgb, std::string& reason) {
  PngFailure failure;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    reason = "out of memory";
    return false;
  }
  // Errors in the calls below land here a second time, with a nonzero value. The failure record,
  // png and info are all set before this point and not reassigned after it, so they can still be
  // used for the cleanup.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    reason = failure.reason.empty() ? "PNG encoding failed" : failure.reason;
    return false;
  }
  png_set_write_fn(png, f, OnPngWrite, OnPngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // The cast comes first so that the offset is computed as size_t: row 2 of a picture 640 wide
    // starts at byte 3840.
    png_write_row(png, const_cast<png_bytep>(rgb + static_cast<std::size_t>(y) * width * 3));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const std::uint8_t* rgb,
              std::string& error) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    error = Describe(path);
    return false;
  }
  struct stat st {};
  // Asked of the open descriptor, not the path, so the answer is about the file being written. If
  // fstat fails, the file counts as not regular and is left in place.
  const bool regular = ::fstat(fileno(f.get()), &st) == 0 && S_ISREG(st.st_mode);
  std::string reason;
  bool ok = Encode(f.get(), width, height, rgb, reason);
  if (ok && std::fflush(f.get()) != 0) {
    ok = false;
    reason = std::strerror(errno);
  }
  // Buffered data may fail to reach the disk only at the flush or the close, so both are checked.
  // The release prevents a second close, and testing ok last closes the file in either case while
  // keeping the first reason.
  if (std::fclose(f.release()) != 0 && ok) {
    ok = false;
    reason = std::strerror(errno);
  }
  if (!ok) {
    // Half a picture is no picture: only a file of our own is removed, never a device.
    if (regular) std::remove(path.c_str());
    error = Printable(path) + ": " + reason;
  }
  return ok;
}

bool ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb,
             std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = path + ": " + image.message;
    return false;
  }
  // Must be set before the size is taken, since PNG_IMAGE_SIZE depends on it: 320 by 200 in RGB
  // needs 192,000 bytes. libpng converts other kinds of picture to this format.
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

}  // namespace host
