#pragma once

#include <cstdint>
#include <vector>

#include "host/core/frame.h"
#include "host/core/picture_scaler.h"
#include "host/video/video_format.h"

namespace host::video {

// A VGA frame scaled to the video's size as the window scales it (sharp, by area) and turned
// into limited-range BT.709 Y'CbCr with 4:2:0 colour planes. The colours are converted once per
// frame for the 256 registers and the scaler mixes them at the seams: the mix is linear, so it
// is the same as mixing in RGB and converting each pixel. Only what changed since the frame
// before is drawn again.
class YuvPicture {
 public:
  explicit YuvPicture(VideoSize size);

  void Draw(const Frame& frame);

  int Width() const { return size_.width; }
  int Height() const { return size_.height; }
  const std::uint8_t* Luma() const { return y_.data(); }
  const std::uint8_t* Cb() const { return cb_.data(); }
  const std::uint8_t* Cr() const { return cr_.data(); }

 private:
  void Subsample(Rect area);

  VideoSize size_;
  PictureScaler scaler_;
  std::vector<std::uint32_t> packed_;  // Y, Cb, Cr in the low three bytes of each pixel
  std::vector<std::uint8_t> y_, cb_, cr_;
  Frame last_;
  bool drawn_ = false;
};

// Limited-range BT.709 for one 8-bit RGB colour, packed as Y | Cb << 8 | Cr << 16.
std::uint32_t Bt709(const std::uint8_t* rgb);

}  // namespace host::video
