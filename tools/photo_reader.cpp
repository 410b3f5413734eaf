/*
 * Decodes a JPEG, PNG, WebP or GIF photo from an open file and hands it to a PhotoSink as 8-bit
 * RGBA rows. ReadPhoto picks the reader by the first bytes; the reader parses the header, holds
 * the size against the sink's limit, calls Begin once and then Row, and words a refusal in
 * `error`. JPEG, PNG and GIF rows are sent as they are decoded, so a read can still fail after the
 * sink has taken some; a WebP is decoded whole before Begin. OpenRegularFile gives a FILE* to read
 * from, which ReadPhoto leaves open.
 */
#include "tools/photo_reader.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace tools {
namespace {

std::string Size(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// True means refused, with the reason in `error`; a picture of just the limit passes. With 256 <<
// 20 = 268435456 pixels allowed, 16384 x 16384 is taken and 16385 x 16384 is not. The sides are 64
// bits wide so that the product of two 32-bit sizes cannot wrap.
bool TooLarge(std::uint64_t width, std::uint64_t height, const PhotoSink& sink,
              std::string& error) {
  if (width * height <= sink.MostPixels()) return false;
  error = "too large (" + Size(width, height) + ")";
  return true;
}

// ---- EXIF ---------------------------------------------------------------------------------

// The orientation tag of an EXIF block, as a JPEG's APP1 marker holds it ("Exif\0\0" and the
// TIFF data) or a PNG's eXIf chunk and a WebP's EXIF chunk do (the TIFF data alone, or so).
Orientation ExifOrientation(const std::uint8_t* data, std::size_t length) {
  static constexpr std::uint8_t kPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
  std::vector<std::uint8_t> prefixed;
  // libexif is given the JPEG form, so a block without the prefix is copied behind one. The length
  // is tested first, as memcmp would read past a shorter block.
  if (length < 6 || std::memcmp(data, kPrefix, 6) != 0) {
    prefixed.assign(kPrefix, kPrefix + 6);
    prefixed.insert(prefixed.end(), data, data + length);
    // `prefixed` is declared outside this block because `data` now points into it until libexif
    // has parsed it.
    data = prefixed.data();
    length = prefixed.size();
  }
  ExifData* exif = exif_data_new_from_data(data, static_cast<unsigned>(length));
  if (exif == nullptr) return Orientation::kAsStored;
  Orientation orientation = Orientation::kAsStored;
  ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  // The tag counts only as a 16-bit number that is really there, since exif_get_short reads two
  // bytes. It reads them in the block's own byte order: 00 06 big-endian and 06 00 little-endian
  // are both 6.
  if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 &&
      entry->size >= 2) {
    const ExifShort value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    // Only 1 to 8 have an enumerator; a 0 or a 9 leaves the photo as stored.
    if (value >= 1 && value <= 8) orientation = static_cast<Orientation>(value);
  }
  exif_data_unref(exif);
  return orientation;
}

// ---- PNG ----------------------------------------------------------------------------------

struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string message;
  // Also runs when libpng failed to start, with one or both pointers still null.
  ~PngRead() { png_destroy_read_struct(&png, &info, nullptr); }
};

// libpng does not expect its error handler to return, so this one stores the text and jumps to the
// setjmp last made. The error pointer is the PngRead that ReadPngPhoto registered, so that object
// must stay where it is.
void PngError(png_structp png, png_const_charp message) {
  static_cast<PngRead*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// libpng reports a failure by a long jump back to the setjmp of the function that called it,
// so these functions keep nothing alive across a call into it but what `read` owns.
bool PngHeader(PngRead& read, std::FILE* file, png_uint_32& width, png_uint_32& height, int& passes,
               Orientation& orientation) {
  // PngHeader and PngRows each set the jump anew, since a jump into a function that has already
  // returned is undefined.
  if (setjmp(png_jmpbuf(read.png)) != 0) return false;
  png_init_io(read.png, file);
  png_read_info(read.png, read.info);
  width = png_get_image_width(read.png, read.info);
  height = png_get_image_height(read.png, read.info);
  png_uint_32 exifLength = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(read.png, read.info, &exifLength, &exif) != 0 && exif != nullptr)
    orientation = ExifOrientation(exif, exifLength);
  // Whatever it holds, 8-bit RGBA: palettes, grey and fewer bits expanded, 16 bits rounded.
  png_set_expand(read.png);
  png_set_scale_16(read.png);
  png_set_gray_to_rgb(read.png);
  // An opaque alpha is added only where the picture has none of its own; a grey pixel of 80 ends
  // up as 80, 80, 80, 255.
  png_set_add_alpha(read.png, 0xFF, PNG_FILLER_AFTER);
  // png_set_interlace_handling is not called, so libpng hands out the rows of each pass unmerged
  // and PngRows has to place them.
  passes = png_get_interlace_type(read.png, read.info) == PNG_INTERLACE_ADAM7 ? 7 : 1;
  // Applies the conversions above to `info`; without it the row length tested next would be that
  // of the stored pixels.
  png_read_update_info(read.png, read.info);
  // PngRows reads into a buffer of 4 * width bytes, so any other row length is refused. No message
  // is set in that case, which the caller words as "odd pixels".
  return png_get_rowbytes(read.png, read.info) == 4u * width;
}

// An interlaced photo comes as seven smaller pictures, each row of them every few columns of
// a stored row; they go to the sink as they are, so that no pass is kept.
bool PngRows(PngRead& read, PhotoSink& sink, png_uint_32 width, png_uint_32 height, int passes,
             std::uint8_t* row) {
  if (setjmp(png_jmpbuf(read.png)) != 0) return false;
  for (int pass = 0; pass < passes; ++pass) {
    const bool whole = passes == 1;
    // In an 8 x 8 interlaced picture, pass 3 has 2 columns and 2 rows: first 2 and step 4 mean
    // columns 2 and 6, and its rows go to y 0 and 4.
    const png_uint_32 columns = whole ? width : PNG_PASS_COLS(width, pass);
    const png_uint_32 rows = whole ? height : PNG_PASS_ROWS(height, pass);
    if (columns == 0 || rows == 0) continue;  // libpng skips an empty pass too
    const int first = whole ? 0 : PNG_PASS_START_COL(pass);
    const int step = whole ? 1 : 1 << PNG_PASS_COL_SHIFT(pass);
    for (png_uint_32 r = 0; r < rows; ++r) {
      png_read_row(read.png, row, nullptr);
      const png_uint_32 y = whole ? r : PNG_PASS_START_ROW(pass) + (r << PNG_PASS_ROW_SHIFT(pass));
      sink.Row(static_cast<int>(y), first, step, static_cast<int>(columns), row);
    }
  }
  // Reads the chunks after the pixels; an error there fails the photo although the sink has had
  // all its rows.
  png_read_end(read.png, nullptr);
  return true;
}

bool ReadPngPhoto(std::FILE* file, PhotoSink& sink, std::string& error) {
  PngRead read;
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, PngError, PngWarning);
  if (read.png != nullptr) read.info = png_create_info_struct(read.png);
  if (read.info == nullptr) {
    error = "libpng would not start";
    return false;
  }
  png_uint_32 width = 0, height = 0;
  int passes = 1;
  Orientation orientation = Orientation::kAsStored;
  if (!PngHeader(read, file, width, height, passes, orientation)) {
    error = "a broken PNG file (" + (read.message.empty() ? "odd pixels" : read.message) + ")";
    return false;
  }
  // Comes before the row buffer and Begin, so a refused photo never reaches the sink.
  if (TooLarge(width, height, sink, error)) return false;
  // Made here and not below the setjmp in PngRows, where a jump back over its declaration would
  // skip its destructor.
  std::vector<std::uint8_t> row(4u * width);
  sink.Begin(static_cast<int>(width), static_cast<int>(height), orientation);
  if (!PngRows(read, sink, width, height, passes, row.data())) {
    error = "a broken PNG file (" + read.message + ")";
    return false;
  }
  return true;
}

// ---- JPEG ---------------------------------------------------------------------------------

// More scans than this are no photo but a way to keep the decoder busy for minutes.
constexpr int kMaxJpegScans = 500;

// `cinfo` holds pointers to `errors`, `progress` and the JpegRead itself, so the object must not
// be copied or moved while in use.
struct JpegRead {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  std::string message;
  bool created = false;
  ~JpegRead() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

// Stands in for libjpeg's own error_exit, which ends the program. The text is kept in the
// JpegRead, then the jump goes to the setjmp of JpegHeader or JpegRows, whichever ran last.
void JpegError(j_common_ptr cinfo) {
  auto* read = reinterpret_cast<JpegRead*>(cinfo->client_data);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  read->message = text;
  std::longjmp(read->jump, 1);
}

// Warnings (a few stray bytes, a file cut short and filled grey) are what every viewer lets
// pass; they are not printed either.
void JpegMessage(j_common_ptr, int) {}

// libjpeg calls this repeatedly while it decodes, also while jpeg_start_decompress takes in the
// scans of a progressive file. Scan 501 ends the read by the same jump as an error; the
// temporaries of the message are gone by then, so no destructor is skipped.
void JpegProgress(j_common_ptr cinfo) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (decompress->input_scan_number > kMaxJpegScans) {
    auto* read = reinterpret_cast<JpegRead*>(cinfo->client_data);
    read->message = "more than " + std::to_string(kMaxJpegScans) + " scans";
    std::longjmp(read->jump, 1);
  }
}

struct JpegGeometry {
  Orientation orientation = Orientation::kAsStored;
  bool cmyk = false, inverted = false;
};

bool JpegHeader(JpegRead& read, std::FILE* file, JpegGeometry& geometry) {
  if (setjmp(read.jump) != 0) return false;
  jpeg_create_decompress(&read.cinfo);
  read.created = true;
  read.cinfo.client_data = &read;
  // What libjpeg may hold before it turns to a temporary file; a library built without that
  // support fails with the text ReadJpegPhoto looks for.
  read.cinfo.mem->max_memory_to_use = static_cast<long>(kDecoderMemory);
  read.progress.progress_monitor = JpegProgress;
  read.cinfo.progress = &read.progress;
  jpeg_stdio_src(&read.cinfo, file);
  // Has to precede jpeg_read_header, which drops APP1 markers unless told to keep them; 0xFFFF
  // keeps them at full length.
  jpeg_save_markers(&read.cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&read.cinfo, TRUE);
  for (jpeg_saved_marker_ptr m = read.cinfo.marker_list; m != nullptr; m = m->next) {
    // XMP data comes in APP1 markers too, so the prefix decides; the first EXIF block wins.
    if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 &&
        std::memcmp(m->data, "Exif\0\0", 6) == 0) {
      geometry.orientation = ExifOrientation(m->data, m->data_length);
      break;
    }
  }
  // libjpeg turns YCCK into CMYK but neither into RGB, so JpegRows does that last step itself.
  geometry.cmyk =
      read.cinfo.jpeg_color_space == JCS_CMYK || read.cinfo.jpeg_color_space == JCS_YCCK;
  // Adobe's programs write CMYK inverted, and say so by their marker.
  geometry.inverted = geometry.cmyk && read.cinfo.saw_Adobe_marker;
  // Set after jpeg_read_header, which fills in a default, and before decompression starts. Both
  // choices give four bytes a pixel, so one buffer size fits them.
  read.cinfo.out_color_space = geometry.cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  return true;
}

// The decoder can scale by 1/2, 1/4 or 1/8 as it goes, far faster than decoding every pixel
// to average them away; a photo is kept at least 800 pixels on its short side, more than
// twice what the screen shows of it.
unsigned JpegScale(unsigned width, unsigned height) {
  // The strongest reduction is tried first. For 4000 x 3000 the short side gives 375, then 750,
  // then 1500, so 2 is returned; a short side of 1599 gives 799 at 2 and stays at full size.
  const unsigned shortSide = std::min(width, height);
  for (unsigned denom = 8; denom > 1; denom /= 2)
    if (shortSide / denom >= 800) return denom;
  return 1;
}

bool JpegRows(JpegRead& read, PhotoSink& sink, const JpegGeometry& geometry,
              std::vector<std::uint8_t>& samples, std::vector<std::uint8_t>& rgba) {
  // `samples` and `rgba` belong to the caller for the same reason as the PNG row: vectors made
  // below this setjmp would lose their destructors in a jump.
  if (setjmp(read.jump) != 0) return false;
  jpeg_start_decompress(&read.cinfo);
  // Known only once decompression has started: 4000 stored columns at 1/2 give 2000, while
  // image_width still says 4000.
  const unsigned width = read.cinfo.output_width;
  samples.resize(4u * width);
  rgba.resize(4u * width);
  sink.Begin(static_cast<int>(width), static_cast<int>(read.cinfo.output_height),
             geometry.orientation);
  while (read.cinfo.output_scanline < read.cinfo.output_height) {
    // Taken before the read, which moves output_scanline on.
    const int y = static_cast<int>(read.cinfo.output_scanline);
    JSAMPROW row = samples.data();
    if (jpeg_read_scanlines(&read.cinfo, &row, 1) != 1) continue;
    if (geometry.cmyk) {
      for (unsigned x = 0; x < width; ++x) {
        const std::uint8_t* p = &samples[4u * x];
        // The light that one ink and black let through together. An inverted sample already is
        // that light; otherwise it is 255 minus the ink. Ink 55 with black 127 gives 200 * 128 =
        // 25600, plus 127 for rounding, and over 255 that is 100.
        const auto ink = [&](int c) {
          const int v = geometry.inverted ? p[c] : 255 - p[c];
          const int k = geometry.inverted ? p[3] : 255 - p[3];
          return static_cast<std::uint8_t>((v * k + 127) / 255);
        };
        rgba[4u * x] = ink(0);
        rgba[4u * x + 1] = ink(1);
        rgba[4u * x + 2] = ink(2);
        rgba[4u * x + 3] = 255;
      }
      sink.Row(y, 0, 1, static_cast<int>(width), rgba.data());
    } else {
      sink.Row(y, 0, 1, static_cast<int>(width), samples.data());
    }
  }
  jpeg_finish_decompress(&read.cinfo);
  return true;
}

bool ReadJpegPhoto(std::FILE* file, PhotoSink& sink, std::string& error) {
  JpegRead read;
  // The handlers must be in place before JpegHeader creates the decoder, which reports its errors
  // through them.
  read.cinfo.err = jpeg_std_error(&read.errors);
  read.errors.error_exit = JpegError;
  read.errors.emit_message = JpegMessage;
  JpegGeometry geometry;
  if (!JpegHeader(read, file, geometry)) {
    error = "a broken JPEG file (" + read.message + ")";
    return false;
  }
  // Judged by the stored size, not the scaled one: 20000 x 15000 is 300 million pixels and is
  // refused at the default limit, though it would be decoded at 1/8.
  if (TooLarge(read.cinfo.image_width, read.cinfo.image_height, sink, error)) return false;
  read.cinfo.scale_num = 1;
  read.cinfo.scale_denom = JpegScale(read.cinfo.image_width, read.cinfo.image_height);
  std::vector<std::uint8_t> samples, rgba;
  if (!JpegRows(read, sink, geometry, samples, rgba)) {
    // libjpeg's own wording when it would need a temporary file; the comparison depends on that
    // exact text.
    error = read.message == "Backing store not supported"
                ? "a JPEG file that needs more than " + std::to_string(kDecoderMemory >> 20) +
                      " MiB to decode (" + Size(read.cinfo.image_width, read.cinfo.image_height) +
                      ")"
                : "a broken JPEG file (" + read.message + ")";
    return false;
  }
  return true;
}

// ---- WebP ---------------------------------------------------------------------------------

// Larger than this, a lossy photo is decoded scaled down to it by libwebp as it goes.
constexpr std::uint64_t kWebpFullPixels = 16u << 20;

// A container that cannot be parsed, or has no EXIF chunk, means "as stored" and no error. The
// chunk's bytes lie within `data`, which must stay filled until this returns.
Orientation WebpOrientation(const std::vector<std::uint8_t>& data) {
  const WebPData whole = {data.data(), data.size()};
  WebPDemuxer* demux = WebPDemux(&whole);
  if (demux == nullptr) return Orientation::kAsStored;
  Orientation orientation = Orientation::kAsStored;
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
    orientation = ExifOrientation(chunk.chunk.bytes, chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  WebPDemuxDelete(demux);
  return orientation;
}

bool ReadWebpPhoto(std::FILE* file, PhotoSink& sink, std::string& error) {
  // libwebp decodes from memory: the file is read whole, as large as its decoder may take.
  std::vector<std::uint8_t> data;
  std::uint8_t chunk[65536];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    data.insert(data.end(), chunk, chunk + got);
    // Tested after each piece, so the data held goes at most one 64 KiB piece past the limit
    // before the file is refused.
    if (data.size() > kDecoderMemory) {
      error = "a WebP file larger than " + std::to_string(kDecoderMemory >> 20) + " MiB";
      return false;
    }
    // A short read is the end of the file or an error; ferror below tells them apart.
    if (got < sizeof chunk) break;
  }
  if (std::ferror(file)) {
    error = std::strerror(errno);
    return false;
  }
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) {
    error = "libwebp would not start";
    return false;
  }
  if (WebPGetFeatures(data.data(), data.size(), &config.input) != VP8_STATUS_OK) {
    error = "a broken WebP file";
    return false;
  }
  const WebPBitstreamFeatures& features = config.input;
  if (features.has_animation) {
    error = "an animated WebP, whose frames bounce-pictures does not read";
    return false;
  }
  const std::uint64_t pixels = static_cast<std::uint64_t>(features.width) * features.height;
  if (TooLarge(features.width, features.height, sink, error)) return false;
  // A lossless photo is decoded whole inside libwebp, whatever size it is asked for.
  if (features.format == 2 && pixels * 4 > kDecoderMemory) {
    // At four bytes a pixel the limit is 67108864 pixels: 8192 x 8192 is taken, 8193 x 8192 is
    // not.
    error = "a lossless WebP that needs more than " + std::to_string(kDecoderMemory >> 20) +
            " MiB to decode (" + Size(features.width, features.height) + ")";
    return false;
  }
  int width = features.width, height = features.height;
  if (pixels > kWebpFullPixels) {
    // The root spreads the cut over both sides and so keeps the shape: 8192 x 8192 is four times
    // the full count, shrink is 0.5 and 4096 x 4096 is decoded. Rounding down keeps the area
    // within the bound.
    const double shrink =
        std::sqrt(static_cast<double>(kWebpFullPixels) / static_cast<double>(pixels));
    width = std::max(1, static_cast<int>(features.width * shrink));
    height = std::max(1, static_cast<int>(features.height * shrink));
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
  }
  std::vector<std::uint8_t> rgba(4u * width * height);
  config.output.colorspace = MODE_RGBA;
  // libwebp writes straight into `rgba` and leaves freeing it to the vector. The stride puts no
  // gap between rows, which the indexing in the last loop relies on.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = rgba.data();
  config.output.u.RGBA.stride = 4 * width;
  config.output.u.RGBA.size = rgba.size();
  const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
  // Done before the status is looked at, so that a failed decode is released too.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) {
    error = "a broken WebP file (libwebp's status " + std::to_string(status) + ")";
    return false;
  }
  // Has to come before `data` is emptied, as it parses the file's bytes again.
  const Orientation orientation = WebpOrientation(data);
  data = {};
  sink.Begin(width, height, orientation);
  for (int y = 0; y < height; ++y) sink.Row(y, 0, 1, width, &rgba[4u * y * width]);
  return true;
}

// ---- GIF ----------------------------------------------------------------------------------

int GifRead(GifFileType* gif, GifByteType* bytes, int length) {
  // UserData is the FILE* given to DGifOpen. A short count is passed on for giflib to judge.
  return static_cast<int>(std::fread(bytes, 1, static_cast<std::size_t>(length),
                                     static_cast<std::FILE*>(gif->UserData)));
}

struct GifCloser {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

std::string GifFailure(int code) {
  const char* text = GifErrorString(code);
  return std::string("a broken GIF file (") + (text != nullptr ? text : "unknown error") + ")";
}

// The first frame, where the logical screen shows it; the rest of the screen, as the frame's
// transparent pixels, is laid on black.
bool ReadGifPhoto(std::FILE* file, PhotoSink& sink, std::string& error) {
  int code = 0;
  // On failure there is no GifFileType to hold the error, so it comes through `code`; later ones
  // are read from gif->Error.
  const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(file, GifRead, &code));
  if (!gif) {
    error = GifFailure(code);
    return false;
  }
  // No colour index is negative, so -1 matches no pixel.
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
      error = GifFailure(gif->Error);
      return false;
    }
    if (type == TERMINATE_RECORD_TYPE) {
      error = "a GIF file without a picture";
      return false;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int function = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &function, &block) == GIF_ERROR) {
        error = GifFailure(gif->Error);
        return false;
      }
      // block[0] counts the bytes after it, so 4 are needed to reach block[4], the transparent
      // index; bit 0 of block[1] says whether that index is in use.
      if (function == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4 &&
          (block[1] & 1) != 0) {
        transparent = block[4];
      }
      // The extension's remaining blocks must be read through to the null, or the next record
      // would be looked for in the middle of them.
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
          error = GifFailure(gif->Error);
          return false;
        }
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
      error = GifFailure(gif->Error);
      return false;
    }
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colours == nullptr) {
      error = "a GIF file without colours";
      return false;
    }
    const int width = gif->SWidth > 0 ? gif->SWidth : frame.Width;
    const int height = gif->SHeight > 0 ? gif->SHeight : frame.Height;
    if (width <= 0 || height <= 0 || frame.Width <= 0 || frame.Height <= 0) {
      error = "a GIF file of no pixels";
      return false;
    }
    // Both are tested, since a frame may be larger than the screen it is laid on, and the row
    // buffers are sized by the frame.
    if (TooLarge(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), sink,
                 error) ||
        TooLarge(static_cast<std::uint64_t>(frame.Width), static_cast<std::uint64_t>(frame.Height),
                 sink, error)) {
      return false;
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    std::vector<std::uint8_t> rgba(4u * frame.Width);
    // The sink is told the screen's size, but rows and columns that the frame does not cover are
    // never sent.
    sink.Begin(width, height, Orientation::kAsStored);
    // An interlaced frame comes every eighth row from 0, then from 4, every fourth from 2 and
    // every second from 1.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = frame.Interlace ? kStart[pass] : 0;
      const int step = frame.Interlace ? kStep[pass] : 1;
      // In a frame of 10 rows the passes bring 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and
      // 9; a pass that starts past the end of a short frame brings none.
      for (int row = start; row < frame.Height; row += step) {
        // Decoded even when the row falls outside the screen, as the lines follow one another in
        // one compressed stream.
        if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) {
          error = GifFailure(gif->Error);
          return false;
        }
        const int y = frame.Top + row;
        // The part of the row on the screen, counted from the frame's left edge. On a screen 100
        // wide, a frame 20 wide at Left 90 gives 0 to 10, sent as columns 90 to 99; at Left 100
        // nothing remains and the row is skipped.
        const int first = std::max(0, -frame.Left);
        const int last = std::min(frame.Width, width - frame.Left);
        if (y < 0 || y >= height || first >= last) continue;
        for (int x = first; x < last; ++x) {
          const int index = line[x];
          std::uint8_t* p = &rgba[4u * (x - first)];
          // An index past the colour table has no colour to look up, so it is treated like the
          // transparent one.
          if (index == transparent || index >= colours->ColorCount) {
            p[0] = p[1] = p[2] = p[3] = 0;
          } else {
            p[0] = colours->Colors[index].Red;
            p[1] = colours->Colors[index].Green;
            p[2] = colours->Colors[index].Blue;
            p[3] = 255;
          }
        }
        sink.Row(y, frame.Left + first, 1, last - first, rgba.data());
      }
    }
    // Further frames are left unread, so an animated GIF gives its first picture where an animated
    // WebP is refused.
    return true;
  }
}

PhotoFormat FormatOf(const std::uint8_t* head, std::size_t size) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(head, kPng, 8) == 0) return PhotoFormat::kPng;
  if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return PhotoFormat::kJpeg;
  // RIFF also opens WAV and AVI files, so the second word decides; the four bytes between them are
  // a length.
  if (size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0)
    return PhotoFormat::kWebp;
  if (size >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
    return PhotoFormat::kGif;
  return PhotoFormat::kUnknown;
}

}  // namespace

std::uint64_t PhotoSink::MostPixels() const { return kMaxPixels; }

// The first match wins, and the text test comes last because the openings of a PDF or an SVG are
// plain text too.
std::string DescribeOtherFile(const std::uint8_t* head, std::size_t size) {
  const auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return size >= at + magic.size() && std::memcmp(head + at, magic.data(), magic.size()) == 0;
  };
  using namespace std::string_view_literals;
  // Must come before the text test: all_of over no bytes is true and would call an empty file
  // text.
  if (size == 0) return "an empty file";
  if (starts("BM")) return "a BMP picture";
  if (starts("II*") || starts("MM")) return "a TIFF picture";
  if (starts("ftypheic", 4) || starts("ftypheix", 4) || starts("ftypmif1", 4))
    return "a HEIF picture";
  if (starts("ftypavif", 4)) return "an AVIF picture";
  // The sv suffix keeps the zero bytes. As a plain C string the second signature would end before
  // its first byte, and an empty prefix matches any file.
  if (starts("\xFF\x0A"sv) || starts("\0\0\0\x0CJXL "sv)) return "a JPEG XL picture";
  if (starts("8BPS")) return "a Photoshop document";
  if (starts("%PDF")) return "a PDF document";
  // A file from EncodePcx begins 10, 5, 1 and is recognised here; lower version numbers pass as
  // well.
  if (size >= 4 && head[0] == 0x0A && head[1] <= 5 && head[2] == 1) return "a PCX picture";
  if (starts("<svg") || starts("<?xml")) return "an SVG or XML file";
  if (starts("PK\x03\x04")) return "a ZIP archive";
  // Bytes of 0x80 and more count as text, so UTF-8 passes; a zero byte does not.
  const bool text = std::all_of(head, head + size, [](std::uint8_t c) {
    return c == '\n' || c == '\r' || c == '\t' || c >= 0x20;
  });
  return text ? "a text file" : "";
}

bool ReadPhoto(std::FILE* file, PhotoSink& sink, std::string& error) {
  std::uint8_t head[16];
  const std::size_t size = std::fread(head, 1, sizeof head, file);
  // The readers decode from the start, so the file is wound back; one that cannot seek is refused
  // here.
  if (std::ferror(file) || std::fseek(file, 0, SEEK_SET) != 0) {
    error = std::strerror(errno);
    return false;
  }
  switch (FormatOf(head, size)) {
    case PhotoFormat::kPng:
      return ReadPngPhoto(file, sink, error);
    case PhotoFormat::kJpeg:
      return ReadJpegPhoto(file, sink, error);
    case PhotoFormat::kWebp:
      return ReadWebpPhoto(file, sink, error);
    case PhotoFormat::kGif:
      return ReadGifPhoto(file, sink, error);
    case PhotoFormat::kUnknown:
      break;
  }
  const std::string what = DescribeOtherFile(head, size);
  error = (what.empty() ? std::string("not a photo") : what) + ", and bounce-pictures reads " +
          kFormatsRead;
  return false;
}

std::FILE* OpenRegularFile(const std::string& path, std::string& error) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could refuse it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  const char* other = nullptr;
  // Asks about the open descriptor and not the path, so the answer holds for the file that will be
  // read even if the path changes meanwhile.
  if (fstat(fd, &st) != 0) {
    error = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    other = "a folder";
  } else if (S_ISFIFO(st.st_mode)) {
    other = "a FIFO";
  } else if (S_ISSOCK(st.st_mode)) {
    other = "a socket";
  } else if (!S_ISREG(st.st_mode)) {
    other = "a device";
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
    // O_NONBLOCK served only the opening and is cleared by now. The FILE* owns the descriptor from
    // here, so success returns before the close below.
    if (std::FILE* file = fdopen(fd, "rb")) return file;
    error = std::strerror(errno);
  } else {
    error = std::strerror(errno);
  }
  // `other` is null when a system call failed; `error` then already holds the reason.
  if (other != nullptr) error = std::string(other) + ", not a file";
  close(fd);
  return nullptr;
}

}  // namespace tools
