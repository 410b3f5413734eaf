#pragma once

#include <cstdint>
#include <vector>

#include "tools/photo_reader.h"

namespace tools {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;

// What a photo that is not 4:3 gives up: cover keeps a 4:3 part of it (the middle, or the
// side named), fit keeps all of it and leaves the rest of the screen black.
enum class Framing { kCentre, kTop, kBottom, kLeft, kRight, kFit };

// The screen as the photo shows on it, 320 x 200 pixels of RGB from 0 to 255 (transparent
// parts laid on black), and which pixels the photo reaches at all.
struct Screen {
  std::vector<float> rgb;
  std::vector<std::uint8_t> reached;
};

// One axis of the screen and what it shows of the upright photo's axis: each screen pixel
// averages the photo's pixels under a tent as wide as the screen pixel (at least one photo
// pixel wide), so that shrinking averages and enlarging interpolates.
class ScreenAxis {
 public:
  // The photo's span [start, start + length) of `sourceLength` pixels onto the screen pixels
  // [first, first + count).
  void Set(int sourceLength, double start, double length, int first, int count);

  // Calls f(screen pixel, weight) for each screen pixel that photo pixel `s` counts in.
  template <typename F>
  void ForEach(int s, F f) const;

  int first() const { return first_; }
  int count() const { return count_; }

 private:
  double Centre(int i) const { return start_ + (i + 0.5) * step_; }
  double start_ = 0, step_ = 1, radius_ = 1;
  int first_ = 0, count_ = 0;
  std::vector<double> total_;  // the weights of each screen pixel's tent
};

// Scales the rows a photo reader delivers onto the screen as the monitor shows it (the 320 x 200
// mode at 4:3, so a screen pixel is 1.2 times as tall as wide), upright, without holding the
// photo: its own memory does not depend on the photo's size.
class ScreenScaler : public PhotoSink {
 public:
  explicit ScreenScaler(Framing framing) : framing_(framing) {}
  void Begin(int width, int height, Orientation orientation) override;
  void Row(int y, int first, int step, int count, const std::uint8_t* rgba) override;
  const Screen& screen() const { return screen_; }

 private:
  Framing framing_;
  Orientation orientation_ = Orientation::kAsStored;
  int width_ = 0, height_ = 0;  // as stored
  ScreenAxis across_, down_;
  std::vector<float> line_;
  Screen screen_;
};

}  // namespace tools
