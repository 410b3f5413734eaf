/*
 * Writes JPEG, WebP, GIF and PNG files with chosen properties such as orientation, interlacing and
 * transparency, to serve as input for tests of photo reading. The writers hand pixels to the
 * libraries and throw when a file cannot be written. One hand-built EXIF block serves three of the
 * formats, each wrapping it in its own way. StoredFor rearranges an upright picture into the
 * layout that goes with an orientation; the writers themselves store pixels as given and only
 * record the number.
 */
#include "tools/photo_files.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace photo_files {
namespace {

// Throws and so never returns, which is why callers go on without a return or an else after it.
void Fail(const std::string& what) { throw std::runtime_error(what); }

// The smallest EXIF block that says how to turn the photo: a big-endian TIFF header and one
// directory with the orientation entry.
std::vector<std::uint8_t> ExifBlock(int orientation) {
  // Offsets count from the first 'M', six bytes in, which is why the directory sits at 8. The
  // entry is tag 0x0112, type 3 (a 16-bit number), count 1, and the value stands at the front of
  // its four-byte field, so two zeros must follow it. The whole block is 32 bytes, 26 of them TIFF
  // data.
  return {'E',  'x',  'i', 'f', 0, 0, 'M', 'M', 0, 42,
          0,    0,    0,   8,  // header, directory at 8
          0,    1,             // one entry
          0x01, 0x12, 0,   3,   0, 0, 0,   1,   0, static_cast<std::uint8_t>(orientation),
          0,    0,    0,   0,   0, 0};  // no next directory
}

// Appends the high byte first, the order PNG uses: 1000 becomes 0, 0, 0x03, 0xE8.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

// Feeds the rows to libjpeg one at a time. JPEG has no alpha, so that channel of the image is
// lost.
void WriteJpeg(const std::string& path, const tools::RgbaImage& image, int orientation) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Fail("cannot write " + path);
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = 4;
  // An input format of libjpeg-turbo that takes RGBA rows as they are and skips the fourth byte.
  // It must be set before jpeg_set_defaults, which picks the file's colour space from it.
  cinfo.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  // The defaults halve the colour channels in both directions. Equal factors of 1 keep them at
  // full size, so sharp colour edges survive; this has to come after jpeg_set_defaults, which
  // would overwrite it.
  for (int c = 0; c < 3; ++c)
    cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  // Extra markers can be written only between jpeg_start_compress and the first scanline. EXIF
  // belongs in APP1, which is JPEG_APP0 + 1.
  if (orientation != 0) {
    const std::vector<std::uint8_t> exif = ExifBlock(orientation);
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
  }
  std::vector<std::uint8_t> row;
  // The library advances next_scanline itself with each row written. The row is copied because
  // libjpeg wants a pointer to non-const samples.
  while (cinfo.next_scanline < cinfo.image_height) {
    row.assign(image.rgba.begin() + 4 * image.width * cinfo.next_scanline,
               image.rgba.begin() + 4 * image.width * (cinfo.next_scanline + 1));
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // Closing flushes what is still buffered, so a full disk may show up only here.
  if (std::fclose(file) != 0) Fail("cannot write " + path);
}

// Encodes the picture first and, if an orientation is asked for, rebuilds the file around it with
// an extra chunk.
void WriteWebp(const std::string& path, const tools::RgbaImage& image, int orientation) {
  std::uint8_t* bytes = nullptr;
  const std::size_t size =
      WebPEncodeLosslessRGBA(image.rgba.data(), image.width, image.height, 4 * image.width, &bytes);
  if (size == 0) Fail("libwebp could not encode " + path);
  // Only a view of the bytes to write: first the encoder's buffer, later perhaps the assembled
  // file. The two buffers keep separate owners and are freed separately at the end, so this one
  // must not be freed as well.
  WebPData whole = {bytes, size};
  WebPData assembled = {nullptr, 0};
  if (orientation != 0) {
    // The chunk holds the TIFF data without the "Exif" prefix of a JPEG's marker.
    const std::vector<std::uint8_t> exif = ExifBlock(orientation);
    const WebPData chunk = {exif.data() + 6, exif.size() - 6};
    // The 1 makes the mux copy its input. The assembled file has memory of its own too, so the mux
    // can be deleted before the file is written.
    WebPMux* mux = WebPMuxCreate(&whole, 1);
    if (mux == nullptr || WebPMuxSetChunk(mux, "EXIF", &chunk, 1) != WEBP_MUX_OK ||
        WebPMuxAssemble(mux, &assembled) != WEBP_MUX_OK) {
      Fail("libwebpmux could not add the EXIF chunk to " + path);
    }
    WebPMuxDelete(mux);
    whole = assembled;
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(whole.bytes), static_cast<std::streamsize>(whole.size));
  WebPFree(bytes);
  WebPDataClear(&assembled);
}

// Writes one frame with a global table of 256 colours. The rows are taken from pixels in file
// order, which for an interlaced frame is not top to bottom.
void WriteGif(const std::string& path, int screenWidth, int screenHeight, int left, int top,
              int width, int height, const std::vector<std::uint8_t>& pixels,
              const std::vector<std::uint8_t>& colours, int transparent, bool interlaced) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) Fail("cannot write " + path);
  // The table starts out black, so a shorter list of colours leaves the rest black, and triples
  // past the 256th are ignored. Nine bytes fill entries 0 to 2.
  std::vector<GifColorType> entries(256);
  for (std::size_t i = 0; i < colours.size() / 3 && i < 256; ++i)
    entries[i] = {colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]};
  ColorMapObject* map = GifMakeMapObject(256, entries.data());
  // Selects GIF89a, the version that has the transparency extension. It must come before the
  // screen descriptor, because the version is written in front of it.
  EGifSetGifVersion(gif, true);
  // From here on ok remembers the first failure: later writes are skipped by the && but the file
  // is still closed.
  bool ok = EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, map) != GIF_ERROR;
  if (transparent >= 0) {
    // The fields are a flag byte whose lowest bit turns transparency on, a two-byte delay of zero,
    // and the transparent index.
    const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(transparent)};
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_ERROR;
  }
  ok = ok && EGifPutImageDesc(gif, left, top, width, height, interlaced, nullptr) != GIF_ERROR;
  // First row and step of the four interlace passes. A frame 10 rows high is written as 0, 8, then
  // 4, then 2, 6, then 1, 3, 5, 7, 9.
  static constexpr int kStart[] = {0, 4, 2, 1};
  static constexpr int kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass) {
    for (int y = interlaced ? kStart[pass] : 0; y < height; y += interlaced ? kStep[pass] : 1) {
      std::vector<GifPixelType> row(pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
      ok = ok && EGifPutLine(gif, row.data(), width) != GIF_ERROR;
    }
  }
  GifFreeMapObject(map);
  // The close stands to the left of && so that it runs even after an earlier failure; swapped, it
  // would be skipped.
  ok = EGifCloseFile(gif, &error) != GIF_ERROR && ok;
  if (!ok) Fail("giflib could not write " + path);
}

void WritePng(const std::string& path, const tools::RgbaImage& image, bool interlaced,
              int orientation) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Fail("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) Fail("libpng could not write " + path);
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGBA,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The chunk holds the TIFF data without the "Exif" prefix of a JPEG's marker.
  std::vector<std::uint8_t> exif = ExifBlock(orientation);
  // Orientation 0 leaves the chunk out. It must be set before png_write_info, which writes the
  // chunks that precede the picture.
  if (orientation != 0) {
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size() - 6), &exif[6]);
  }
  png_write_info(png, info);
  // An array of pointers to all rows lets png_write_image go over the picture several times, as
  // Adam7 needs, without the passes being handled here.
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    rows[y] = const_cast<png_bytep>(&image.rgba[4u * y * image.width]);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0) Fail("cannot write " + path);
}

// One row buffer is written height times. This works because the picture is not interlaced and so
// needs a single pass; the even grey also packs very small.
void WriteTallPng(const std::string& path, std::uint32_t width, std::uint32_t height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Fail("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) Fail("libpng could not write " + path);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  std::vector<std::uint8_t> row(width, 0x80);
  for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0) Fail("cannot write " + path);
}

// Built by hand so that the header can claim a large size without the pixels being produced or
// stored.
std::vector<std::uint8_t> PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // A chunk's length counts its data alone: two four-byte sizes and five single bytes make 13.
  Put32(out, 13);
  const std::size_t type = out.size();
  out.insert(out.end(), {'I', 'H', 'D', 'R'});
  Put32(out, width);
  Put32(out, height);
  out.insert(out.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, not interlaced
  // The checksum covers the chunk's type and data but not its length, hence 4 + 13 = 17 bytes from
  // the type on.
  Put32(out, static_cast<std::uint32_t>(crc32(0, &out[type], 17)));
  // The data chunk announces 1000 bytes and none follow, so a reader that goes past the header
  // runs out of input.
  Put32(out, 1000);
  out.insert(out.end(), {'I', 'D', 'A', 'T'});
  return out;
}

// For each stored pixel (sx, sy), works out the place (dx, dy) where it shows in the upright
// picture and copies from there. With a 3 x 2 upright picture and orientation 6, the stored one is
// 2 x 3 and its pixel (0, 0) comes from (3 - 1 - 0, 0) = (2, 0), the upper right corner.
tools::RgbaImage StoredFor(const tools::RgbaImage& upright, int orientation) {
  const bool transposed = orientation >= 5;
  const int w = transposed ? upright.height : upright.width;  // as stored
  const int h = transposed ? upright.width : upright.height;
  tools::RgbaImage stored{w, h, std::vector<std::uint8_t>(upright.rgba.size())};
  for (int sy = 0; sy < h; ++sy) {
    for (int sx = 0; sx < w; ++sx) {
      int dx = sx, dy = sy;
      switch (orientation) {
        case 2:
          dx = w - 1 - sx;
          break;
        case 3:
          dx = w - 1 - sx;
          dy = h - 1 - sy;
          break;
        case 4:
          dy = h - 1 - sy;
          break;
        case 5:
          dx = sy;
          dy = sx;
          break;
        // From 5 up the axes are swapped: h is the upright width and w its height, so dx is
        // derived from sy and dy from sx, and both stay in range.
        case 6:
          dx = h - 1 - sy;
          dy = sx;
          break;
        case 7:
          dx = h - 1 - sy;
          dy = w - 1 - sx;
          break;
        case 8:
          dx = sy;
          dy = w - 1 - sx;
          break;
        // Orientations 0 and 1 copy the picture unchanged.
        default:
          break;
      }
      for (int c = 0; c < 4; ++c)
        stored.rgba[4u * (sy * w + sx) + c] = upright.rgba[4u * (dy * upright.width + dx) + c];
    }
  }
  return stored;
}

}  // namespace photo_files
