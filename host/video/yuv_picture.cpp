/*
 * Turns frames into separate Y, Cb and Cr planes at the video's size. Draw finds the changed area,
 * converts the palette with Bt709 and has the scaler write packed pixels; it then copies their
 * luma and lets Subsample average their colour. The packed picture and the last frame persist
 * between calls, so a partial redraw relies on both matching what was drawn before.
 */
#include "host/video/yuv_picture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "host/core/frame_diff.h"

namespace host::video {

namespace {

constexpr int kSourceWidth = kFrameWidth;
constexpr int kSourceHeight = kFrameHeight;

std::uint8_t Clamp8(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

// White gives Y 235 with Cb and Cr at 128, while pure blue gives Cb 240, the top of the colour
// range.
std::uint32_t Bt709(const std::uint8_t* rgb) {
  constexpr double kr = 0.2126;
  constexpr double kb = 0.0722;
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  const double luma = kr * r + (1.0 - kr - kb) * g + kb * b;
  const std::uint8_t y = Clamp8(16.0 + luma * 219.0 / 255.0);
  const std::uint8_t cb = Clamp8(128.0 + (b - luma) / (2.0 * (1.0 - kb)) * 224.0 / 255.0);
  const std::uint8_t cr = Clamp8(128.0 + (r - luma) / (2.0 * (1.0 - kr)) * 224.0 / 255.0);
  return std::uint32_t{y} | std::uint32_t{cb} << 8 | std::uint32_t{cr} << 16;
}

// Width and height must be even, since the colour planes hold a quarter of the pixels and are read
// in 2 x 2 blocks.
YuvPicture::YuvPicture(VideoSize size)
    : size_(size),
      scaler_(kSourceWidth, kSourceHeight),
      packed_(static_cast<std::size_t>(size.width) * size.height),
      y_(packed_.size()),
      cb_(packed_.size() / 4),
      cr_(packed_.size() / 4) {
  scaler_.SetOutput(size.width, size.height);
}

void YuvPicture::Draw(const Frame& frame) {
  Rect changed{0, 0, kSourceWidth, kSourceHeight};
  if (drawn_ && frame.LooksTheSame(last_)) return;
  // A changed palette can recolour pixels whose index stayed the same, so comparing indices is
  // enough only when the colours match.
  if (drawn_ && frame.Graphics() && last_.Graphics() && frame.colors == last_.colors) {
    changed = ChangedBounds(last_, frame);
    if (changed.Empty()) return;
  }
  const RgbColors rgb = frame.ShownColors();
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = Bt709(rgb[i].data());
  const Rect out =
      scaler_.Draw(frame.pixels.data(), colours.data(), changed, packed_.data(), size_.width);
  for (int j = out.y; j < out.y + out.h; ++j) {
    const std::uint32_t* src = &packed_[static_cast<std::size_t>(j) * size_.width];
    std::uint8_t* dst = &y_[static_cast<std::size_t>(j) * size_.width];
    for (int i = out.x; i < out.x + out.w; ++i) dst[i] = static_cast<std::uint8_t>(src[i]);
  }
  Subsample(out);
  last_ = frame;
  drawn_ = true;
}

void YuvPicture::Subsample(Rect area) {
  // Each colour sample is the mean of the 2 x 2 pixels it stands for.
  const int x0 = area.x / 2, x1 = (area.x + area.w + 1) / 2;
  // Rounds outwards to whole blocks: rows 3 and 4 touch colour rows 1 and 2, which are averaged
  // from rows 2 to 5. The pixels outside the area are still valid from earlier draws.
  const int y0 = area.y / 2, y1 = (area.y + area.h + 1) / 2;
  const int halfWidth = size_.width / 2;
  for (int j = y0; j < y1; ++j) {
    const std::uint32_t* top = &packed_[static_cast<std::size_t>(2 * j) * size_.width];
    const std::uint32_t* bottom = top + size_.width;
    for (int i = x0; i < x1; ++i) {
      const std::uint32_t a = top[2 * i], b = top[2 * i + 1], c = bottom[2 * i],
                          d = bottom[2 * i + 1];
      auto mean = [&](int shift) {
        const std::uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) +
                                  ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF);
        // Adding 2 rounds to nearest: 1, 2, 2 and 2 sum to 7 and give 2, not 1.
        return static_cast<std::uint8_t>((sum + 2) / 4);
      };
      const std::size_t k = static_cast<std::size_t>(j) * halfWidth + i;
      cb_[k] = mean(8);
      cr_[k] = mean(16);
    }
  }
}

}  // namespace host::video
