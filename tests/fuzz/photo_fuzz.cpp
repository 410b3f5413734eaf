// libFuzzer target over the photo readers of bounce-pictures (PNG, JPEG with its EXIF block,
// WebP) and the scaling their rows go into: the input is the photo file. A refusal is a normal
// outcome; anything the sanitizers see, or a hang, is not.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/photo_reader.h"
#include "tools/photo_scaler.h"

namespace {

// A few bytes can say a photo of 256 Mi pixels, which then decodes as grey for seconds: smaller
// ones run the same code, thousands of times faster.
class SmallScaler : public tools::ScreenScaler {
 public:
  using ScreenScaler::ScreenScaler;
  std::uint64_t MostPixels() const override { return 4u << 20; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;  // fmemopen takes no empty buffer
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;
  // Each way of framing in turn, chosen by the size so that an input always runs the same.
  SmallScaler scaler(static_cast<tools::Framing>(size % 6));
  std::string error;
  if (tools::ReadPhoto(file, scaler, error)) {
    // Every pixel of the screen is a sum of weights that make 255 at most.
    for (const float v : scaler.screen().rgb) {
      if (!(v >= 0.0f && v <= 255.5f)) __builtin_trap();
    }
  } else if (error.empty()) {
    __builtin_trap();  // a refusal always says why
  }
  std::fclose(file);
  return 0;
}
