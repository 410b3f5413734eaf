#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/frame.h"
#include "host/video/video_format.h"

namespace host::video {

// An animated GIF89a of the VGA's pictures, built in memory a picture at a time for the caller
// to write out. Each picture carries the 256 colours of its own moment as its colour table, so
// a fade keeps its exact colours; only the rectangle that changed since the picture before is
// stored, with the pixels inside it that did not change made transparent where a colour number
// is free for it. Scaling to the output size repeats source pixels (each output pixel takes the
// source pixel that covers most of it), so no colour outside the table appears.
class GifWriter {
 public:
  explicit GifWriter(VideoSize size);

  // The header; call once, first.
  void Begin(std::string& out);
  // A 320 x 200 picture of colour numbers with its colours (8-bit RGB), shown for `delayCs`
  // centiseconds (at least 1).
  void Add(const std::uint8_t* pixels, const RgbColors& rgb, int delayCs, std::string& out);
  // The trailer.
  void End(std::string& out);

 private:
  VideoSize size_;
  std::vector<std::uint16_t> columnSource_;
  std::vector<std::uint16_t> rowSource_;
  bool first_ = true;
  std::vector<std::uint8_t> shownRgb_;  // 320 x 200 RGB as the viewer shows it now
  std::vector<std::uint8_t> changed_;   // per source pixel: differs from what is shown
  std::vector<std::uint8_t> image_;
  // GIF's LZW string table as (prefix code, next byte) -> code, one slot for every pair; a slot
  // counts only when stamped with the current table's generation, so a clear costs nothing.
  std::vector<std::uint16_t> lzwCode_;
  std::vector<std::uint32_t> lzwStamp_;
  std::uint32_t lzwGeneration_ = 0;
  void Lzw(const std::uint8_t* indices, std::size_t count, std::string& out);
};

}  // namespace host::video
