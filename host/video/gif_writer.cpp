#include "host/video/gif_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/core/picture_scaler.h"

namespace host::video {

namespace {

constexpr int kSourceWidth = kFrameWidth;
constexpr int kSourceHeight = kFrameHeight;
constexpr int kSourcePixels = kSourceWidth * kSourceHeight;

constexpr int kMinCodeSize = 8;
constexpr int kClear = 1 << kMinCodeSize;
constexpr int kEndOfImage = kClear + 1;
constexpr int kMaxCodes = 4096;

// The source pixel that covers the larger share of each output pixel along one axis.
std::vector<std::uint16_t> NearestAxis(int source, int destination) {
  std::vector<std::uint16_t> map;
  for (const AxisTap& t : SharpAxis(source, destination)) {
    map.push_back(t.weight >= 128 ? t.second : t.first);
  }
  return map;
}

// The outputs [first, last) whose source lies in [from, to): one run, as the map never goes back.
void OutputRun(const std::vector<std::uint16_t>& map, int from, int to, int& first, int& last) {
  first = static_cast<int>(std::lower_bound(map.begin(), map.end(), from) - map.begin());
  last = static_cast<int>(std::lower_bound(map.begin(), map.end(), to) - map.begin());
}

void PutLe16(std::string& out, int v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Codes go out least significant bit first, packed into sub-blocks of up to 255 bytes.
class CodeWriter {
 public:
  explicit CodeWriter(std::string& out) : out_(out) {}
  void Put(int code, int width) {
    bits_ |= static_cast<std::uint32_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      Byte(static_cast<std::uint8_t>(bits_ & 0xFF));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  void Flush() {
    if (count_ > 0) Byte(static_cast<std::uint8_t>(bits_ & 0xFF));
    bits_ = 0;
    count_ = 0;
    if (used_ > 0) {
      out_.push_back(static_cast<char>(used_));
      out_.append(reinterpret_cast<const char*>(block_.data()), used_);
      used_ = 0;
    }
    out_.push_back(0);
  }

 private:
  void Byte(std::uint8_t b) {
    block_[used_++] = b;
    if (used_ == 255) {
      out_.push_back(static_cast<char>(255));
      out_.append(reinterpret_cast<const char*>(block_.data()), used_);
      used_ = 0;
    }
  }
  std::string& out_;
  std::uint32_t bits_ = 0;
  int count_ = 0;
  std::array<std::uint8_t, 255> block_{};
  int used_ = 0;
};

}  // namespace

void GifWriter::Lzw(const std::uint8_t* indices, std::size_t count, std::string& out) {
  std::vector<std::uint16_t>& code = lzwCode_;
  std::vector<std::uint32_t>& stamp = lzwStamp_;
  CodeWriter writer(out);
  auto reset = [&](int& next, int& width) {
    ++lzwGeneration_;
    next = kEndOfImage + 1;
    width = kMinCodeSize + 1;
  };
  int next = 0;
  int width = 0;
  reset(next, width);
  writer.Put(kClear, width);
  if (count == 0) {
    writer.Put(kEndOfImage, width);
    writer.Flush();
    return;
  }
  int prefix = indices[0];
  for (std::size_t i = 1; i < count; ++i) {
    const std::uint8_t c = indices[i];
    const std::size_t slot = static_cast<std::size_t>(prefix) * 256 + c;
    if (stamp[slot] == lzwGeneration_) {
      prefix = code[slot];
      continue;
    }
    writer.Put(prefix, width);
    if (next < kMaxCodes) {
      // The decoder widens its codes as soon as its table reaches the next power of two.
      if (next == (1 << width)) ++width;
      stamp[slot] = lzwGeneration_;
      code[slot] = static_cast<std::uint16_t>(next++);
    } else {
      writer.Put(kClear, width);
      reset(next, width);
    }
    prefix = c;
  }
  writer.Put(prefix, width);
  writer.Put(kEndOfImage, width);
  writer.Flush();
}

GifWriter::GifWriter(VideoSize size)
    : size_(size),
      columnSource_(NearestAxis(kSourceWidth, size.width)),
      rowSource_(NearestAxis(kSourceHeight, size.height)),
      shownRgb_(kSourcePixels * 3),
      changed_(kSourcePixels),
      lzwCode_(kMaxCodes * 256),
      lzwStamp_(kMaxCodes * 256) {}

void GifWriter::Begin(std::string& out) {
  out.append("GIF89a");
  PutLe16(out, size_.width);
  PutLe16(out, size_.height);
  out.append(3, '\0');  // no global colour table, background 0, square pixels
  // Loop for ever, as shared clips do.
  out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
  out.append(3, '\0');
}

void GifWriter::Add(const std::uint8_t* pixels, const RgbColors& rgb, int delayCs,
                    std::string& out) {
  int left = kSourceWidth, right = 0, top = kSourceHeight, bottom = 0;
  for (int y = 0; y < kSourceHeight; ++y) {
    for (int x = 0; x < kSourceWidth; ++x) {
      const int i = y * kSourceWidth + x;
      const std::uint8_t* now = rgb[pixels[i]].data();
      std::uint8_t* shown = &shownRgb_[3 * static_cast<std::size_t>(i)];
      const bool differs = first_ || std::memcmp(now, shown, 3) != 0;
      changed_[i] = differs;
      if (!differs) continue;
      std::memcpy(shown, now, 3);
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  first_ = false;
  if (left >= right) {
    // Nothing changed: one pixel drawn as it is carries the delay.
    left = top = 0;
    right = bottom = 1;
    changed_[0] = 1;
  }
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  OutputRun(columnSource_, left, right, x0, x1);
  OutputRun(rowSource_, top, bottom, y0, y1);

  // Colours that repeat an earlier entry are drawn with the earlier one, which leaves their
  // numbers free for transparency and gives LZW longer runs in a dark fade step.
  std::array<std::uint8_t, 256> canonical{};
  for (int i = 0; i < 256; ++i) {
    canonical[i] = static_cast<std::uint8_t>(i);
    for (int j = 0; j < i; ++j) {
      if (rgb[i] == rgb[j]) {
        canonical[i] = static_cast<std::uint8_t>(j);
        break;
      }
    }
  }
  std::array<bool, 256> used{};
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const int i = y * kSourceWidth + x;
      if (changed_[i]) used[canonical[pixels[i]]] = true;
    }
  }
  const auto freeEntry = std::find(used.begin(), used.end(), false);
  const bool transparent = freeEntry != used.end();
  const auto clear = static_cast<std::uint8_t>(transparent ? freeEntry - used.begin() : 0);

  image_.resize(static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(y1 - y0));
  std::uint8_t* dst = image_.data();
  for (int oy = y0; oy < y1; ++oy) {
    const int row = rowSource_[static_cast<std::size_t>(oy)] * kSourceWidth;
    for (int ox = x0; ox < x1; ++ox) {
      const int i = row + columnSource_[static_cast<std::size_t>(ox)];
      *dst++ = transparent && !changed_[i] ? clear : canonical[pixels[i]];
    }
  }

  // Graphic control: leave the picture in place for the next, the delay, the clear colour.
  out.append("\x21\xF9\x04", 3);
  out.push_back(static_cast<char>((1 << 2) | (transparent ? 1 : 0)));
  PutLe16(out, std::clamp(delayCs, 1, 0xFFFF));
  out.push_back(static_cast<char>(clear));
  out.push_back(0);
  // The image with its own table of 256 colours.
  out.push_back(0x2C);
  PutLe16(out, x0);
  PutLe16(out, y0);
  PutLe16(out, x1 - x0);
  PutLe16(out, y1 - y0);
  out.push_back(static_cast<char>(0x80 | 7));
  for (const auto& c : rgb) out.append(reinterpret_cast<const char*>(c.data()), c.size());
  out.push_back(kMinCodeSize);
  Lzw(image_.data(), image_.size(), out);
}

void GifWriter::End(std::string& out) { out.push_back(0x3B); }

}  // namespace host::video
