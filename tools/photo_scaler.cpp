#include "tools/photo_scaler.h"

#include <algorithm>
#include <cmath>

namespace tools {
namespace {

// The monitor shows the 320 x 200 mode at 4:3.
constexpr double kDisplayAspect = 4.0 / 3.0;

// The tent's weight of photo pixel s for a screen pixel centred at `centre`; 0 outside it.
double TentWeight(int s, double centre, double radius) {
  return 1.0 - std::abs(s + 0.5 - centre) / radius;
}

bool Transposed(Orientation o) { return static_cast<int>(o) >= 5; }

}  // namespace

void ScreenAxis::Set(int sourceLength, double start, double length, int first, int count) {
  start_ = start;
  step_ = length / count;
  radius_ = std::max(step_, 1.0);
  first_ = first;
  count_ = count;
  total_.assign(count, 0.0);
  for (int i = 0; i < count; ++i) {
    const double centre = Centre(i);
    const int lo = std::max(0, static_cast<int>(std::floor(centre - radius_)));
    const int hi = std::min(sourceLength - 1, static_cast<int>(std::ceil(centre + radius_)));
    for (int s = lo; s <= hi; ++s) {
      const double w = TentWeight(s, centre, radius_);
      if (w > 0) total_[i] += w;
    }
  }
}

template <typename F>
void ScreenAxis::ForEach(int s, F f) const {
  const double c = s + 0.5;
  // The screen pixels whose centres lie within a radius of the photo pixel's, one more each
  // side for the rounding; the weight decides.
  const int lo = std::max(0, static_cast<int>(std::floor((c - radius_ - start_) / step_ - 0.5)));
  const int hi =
      std::min(count_ - 1, static_cast<int>(std::ceil((c + radius_ - start_) / step_ - 0.5)));
  for (int i = lo; i <= hi; ++i) {
    const double w = TentWeight(s, Centre(i), radius_);
    // Rounded to float first, as the weights of a table of taps would be.
    if (w > 0) f(first_ + i, static_cast<float>(static_cast<float>(w) / total_[i]));
  }
}

void ScreenScaler::Begin(int width, int height, Orientation orientation) {
  orientation_ = orientation;
  width_ = width;
  height_ = height;
  const bool transposed = Transposed(orientation);
  const int shownWidth = transposed ? height : width;
  const int shownHeight = transposed ? width : height;
  const double aspect = static_cast<double>(shownWidth) / shownHeight;

  if (framing_ == Framing::kFit) {
    int columns = kScreenWidth, rows = kScreenHeight;
    if (aspect > kDisplayAspect) {
      rows = std::clamp(static_cast<int>(std::lround(kScreenHeight * kDisplayAspect / aspect)), 1,
                        kScreenHeight);
    } else {
      columns = std::clamp(static_cast<int>(std::lround(kScreenWidth * aspect / kDisplayAspect)), 1,
                           kScreenWidth);
    }
    across_.Set(shownWidth, 0, shownWidth, (kScreenWidth - columns) / 2, columns);
    down_.Set(shownHeight, 0, shownHeight, (kScreenHeight - rows) / 2, rows);
  } else {
    double cropWidth = shownWidth, cropHeight = shownHeight;
    if (aspect > kDisplayAspect) {
      cropWidth = cropHeight * kDisplayAspect;
    } else {
      cropHeight = cropWidth / kDisplayAspect;
    }
    // Where the kept part starts along an axis: at the named side, else in the middle.
    const auto start = [this](double length, double crop, Framing low, Framing high) {
      if (framing_ == low) return 0.0;
      if (framing_ == high) return length - crop;
      return (length - crop) / 2;
    };
    across_.Set(shownWidth, start(shownWidth, cropWidth, Framing::kLeft, Framing::kRight),
                cropWidth, 0, kScreenWidth);
    down_.Set(shownHeight, start(shownHeight, cropHeight, Framing::kTop, Framing::kBottom),
              cropHeight, 0, kScreenHeight);
  }

  screen_.rgb.assign(3u * kScreenWidth * kScreenHeight, 0.0f);
  screen_.reached.assign(kScreenWidth * kScreenHeight, 0);
  for (int y = down_.first(); y < down_.first() + down_.count(); ++y)
    std::fill_n(&screen_.reached[y * kScreenWidth + across_.first()], across_.count(), 1);
  line_.assign(3u * std::max(kScreenWidth, kScreenHeight), 0.0f);
}

void ScreenScaler::Row(int y, int first, int step, int count, const std::uint8_t* rgba) {
  // A stored row is a row of the upright photo, or a column of it when the photo lies on its
  // side; along it the pixels go one way or the other.
  const bool transposed = Transposed(orientation_);
  const bool rowReversed =
      orientation_ == Orientation::kTurned180 || orientation_ == Orientation::kFlipped ||
      orientation_ == Orientation::kTurnedRight || orientation_ == Orientation::kTransversed;
  const bool alongReversed =
      orientation_ == Orientation::kMirrored || orientation_ == Orientation::kTurned180 ||
      orientation_ == Orientation::kTransversed || orientation_ == Orientation::kTurnedLeft;
  const int line = rowReversed ? height_ - 1 - y : y;
  const ScreenAxis& along = transposed ? down_ : across_;
  const ScreenAxis& over = transposed ? across_ : down_;

  bool used = false;
  over.ForEach(line, [&](int, float) { used = true; });
  if (!used) return;

  std::fill(line_.begin(), line_.end(), 0.0f);
  for (int k = 0; k < count; ++k) {
    const int x = first + k * step;
    const std::uint8_t* p = rgba + 4 * k;
    along.ForEach(alongReversed ? width_ - 1 - x : x, [&](int i, float weight) {
      const float alpha = weight * p[3] / 255.0f;
      for (int c = 0; c < 3; ++c) line_[3 * i + c] += alpha * p[c];
    });
  }
  over.ForEach(line, [&](int j, float weight) {
    for (int i = along.first(); i < along.first() + along.count(); ++i) {
      float* out = transposed ? &screen_.rgb[3u * (i * kScreenWidth + j)]
                              : &screen_.rgb[3u * (j * kScreenWidth + i)];
      for (int c = 0; c < 3; ++c) out[c] += weight * line_[3 * i + c];
    }
  });
}

}  // namespace tools
