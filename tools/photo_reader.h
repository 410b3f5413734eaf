#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tools {

// How the stored rows are to be turned to show the photo upright: the EXIF orientation tag's
// values, 1 (as stored) to 8.
enum class Orientation : std::uint8_t {
  kAsStored = 1,
  kMirrored = 2,
  kTurned180 = 3,
  kFlipped = 4,
  kTransposed = 5,
  kTurnedRight = 6,  // turned 90 degrees clockwise to be shown
  kTransversed = 7,
  kTurnedLeft = 8,
};

// Where a reader delivers the photo: its size and orientation first, then the stored rows as
// they are decoded, 8-bit RGBA, not premultiplied. A row may hold every pixel of stored row
// `y` or, for an interlaced photo, every `step`-th from column `first`; each pixel arrives once.
class PhotoSink {
 public:
  virtual ~PhotoSink() = default;
  virtual void Begin(int width, int height, Orientation orientation) = 0;
  virtual void Row(int y, int first, int step, int count, const std::uint8_t* rgba) = 0;
  // Photos of more pixels are refused before any row is decoded.
  virtual std::uint64_t MostPixels() const;
};

// The photo's format, by its first bytes.
enum class PhotoFormat { kPng, kJpeg, kWebp, kGif, kUnknown };

// What the formats read are, for the line that refuses another.
inline constexpr const char* kFormatsRead = "JPEG, PNG, WebP and GIF";

// Decodes a photo from `file` (from its start) into `sink`. Memory is bounded whatever the file
// says: the rows are streamed, and a photo whose decoder would need more than kDecoderMemory, or
// of more pixels than the sink takes (kMaxPixels unless it says fewer), is refused. Gives false
// and a reason without the file's name.
inline constexpr std::uint64_t kMaxPixels = 256u << 20;
inline constexpr std::uint64_t kDecoderMemory = 256u << 20;
bool ReadPhoto(std::FILE* file, PhotoSink& sink, std::string& error);

// What the first bytes of a file say it is, for a file that no reader takes: "a GIF picture",
// "a text file", or "" when nothing is recognised.
std::string DescribeOtherFile(const std::uint8_t* head, std::size_t size);

// Opens a photo for reading, refusing anything but a regular file (a FIFO, a device or a folder)
// without blocking on it. Gives nullptr and a reason.
std::FILE* OpenRegularFile(const std::string& path, std::string& error);

}  // namespace tools
