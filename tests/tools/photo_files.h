#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/png_io.h"

// Photo files for the tests, written by the format's own library.
namespace photo_files {

// A JPEG of `image` at quality 95 without chroma subsampling; an orientation of 1 to 8 goes
// into an EXIF block as a camera writes it, 0 writes none.
void WriteJpeg(const std::string& path, const tools::RgbaImage& image, int orientation);

// A lossless WebP, alpha kept; an orientation of 1 to 8 goes into an EXIF chunk, 0 writes none.
void WriteWebp(const std::string& path, const tools::RgbaImage& image, int orientation = 0);

// A GIF of `pixels` (width x height indices) in `colours` (RGB triples), its frame at (left, top)
// of a logical screen of screenWidth x screenHeight; `transparent` is an index or -1.
void WriteGif(const std::string& path, int screenWidth, int screenHeight, int left, int top,
              int width, int height, const std::vector<std::uint8_t>& pixels,
              const std::vector<std::uint8_t>& colours, int transparent, bool interlaced);

// An 8-bit RGBA PNG, Adam7-interlaced or not; an orientation of 1 to 8 goes into an eXIf chunk.
void WritePng(const std::string& path, const tools::RgbaImage& image, bool interlaced,
              int orientation);

// A PNG of width x height grey pixels, written row by row so that a tall one costs no memory.
void WriteTallPng(const std::string& path, std::uint32_t width, std::uint32_t height);

// The bytes of a PNG whose header says width x height and whose data ends where it starts.
std::vector<std::uint8_t> PngHeaderOnly(std::uint32_t width, std::uint32_t height);

// How the stored pixels of a photo with EXIF orientation `orientation` are laid out for it to
// show as `upright`.
tools::RgbaImage StoredFor(const tools::RgbaImage& upright, int orientation);

}  // namespace photo_files
