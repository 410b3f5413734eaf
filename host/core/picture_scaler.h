#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
  bool operator==(const Rect&) const = default;
};

// The largest 4:3 rectangle centred in a width x height area: a VGA monitor shows the 320 x 200
// mode on the same 4:3 tube as every other mode, so its pixels are taller than wide.
Rect FitPicture(int width, int height);

// How one output pixel along an axis is made from the source: a mix of two neighbouring source
// pixels, `weight` 256ths of the second.
struct AxisTap {
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  std::uint16_t weight = 0;
  bool operator==(const AxisTap&) const = default;
};

// Sharp scaling by area: an output pixel that falls inside one source pixel takes its colour, and
// the one output pixel that straddles a seam between two takes each in the share it covers. That
// is what repeating each pixel a whole number of times and smoothing the result to size tends to
// as the multiple grows: pixels keep hard edges and all come out the same size, with at most one
// mixed line per seam. At a whole multiple it is plain pixel repetition.
std::vector<AxisTap> SharpAxis(int source, int destination);

// Scales an 8-bit picture through a colour table into 32-bit pixels of any byte-per-channel
// format (the mix works byte by byte).
class PictureScaler {
 public:
  PictureScaler(int sourceWidth, int sourceHeight);

  void SetOutput(int width, int height);
  int OutputWidth() const { return static_cast<int>(columns_.size()); }
  int OutputHeight() const { return static_cast<int>(rows_.size()); }

  // Redraws the output pixels that depend on the source rectangle `changed` and gives the
  // output rectangle they fill. `out` points at output pixel (0, 0), `pitch` in pixels.
  Rect Draw(const std::uint8_t* source, const std::uint32_t* colours, Rect changed,
            std::uint32_t* out, std::size_t pitch);

  // The output range along one axis that depends on source pixels [from, to).
  static void OutputSpan(const std::vector<AxisTap>& taps, int from, int to, int& first, int& last);

 private:
  const std::uint32_t* Line(const std::uint8_t* source, const std::uint32_t* colours, int row,
                            int first, int last);

  int sourceWidth_;
  int sourceHeight_;
  std::vector<AxisTap> columns_;
  std::vector<AxisTap> rows_;
  std::vector<std::uint32_t> lines_[2];
  int lineRow_[2] = {-1, -1};
  int nextLine_ = 0;
};

// a + (b - a) * weight / 256 for each of the four bytes.
inline std::uint32_t Mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  const std::uint32_t keep = 256 - weight;
  const std::uint32_t lo =
      (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
  const std::uint32_t hi =
      (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight) & 0xFF00FF00u;
  return lo | hi;
}

}  // namespace host
