/*
 * Picks a recording format from a file name and reads a picture size from text, wording the reason
 * when a size is refused. ParseVideoSize tests form, then shape, then range, so the message names
 * the first rule broken. Nothing here keeps state, and a parsed size reaches the caller only on
 * success.
 */
#include "host/session/video_request.h"

#include <cctype>

namespace host {

namespace {

constexpr VideoSize kLeast{320, 240};
constexpr VideoSize kGreatest{4096, 3072};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// At most five digits keep v within 99999, so neither it nor the products of the 4:3 test overflow
// an int. Signs and spaces are refused.
bool ParseSide(const std::string& text, int& value) {
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

}  // namespace

std::optional<VideoFormat> VideoFormatFor(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "/tmp/a.mp4/run" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  const std::string ext = Lower(path.substr(dot + 1));
  if (ext == "mp4") return VideoFormat::kMp4;
  if (ext == "webm") return VideoFormat::kWebm;
  if (ext == "mkv") return VideoFormat::kMkv;
  if (ext == "gif") return VideoFormat::kGif;
  return {};
}

std::string VideoSizeRange() {
  return "an even 4:3 size from " + ToString(kLeast) + " to " + ToString(kGreatest);
}

bool ParseVideoSize(const std::string& text, VideoSize& size, std::string& wrong) {
  const auto x = text.find('x');
  VideoSize s;
  if (x == std::string::npos || !ParseSide(text.substr(0, x), s.width) ||
      !ParseSide(text.substr(x + 1), s.height)) {
    wrong = "wants WIDTHxHEIGHT such as " + ToString(DefaultVideoSize(VideoFormat::kMp4));
    return false;
  }
  if (s.width * 3 != s.height * 4) {
    wrong = "must be 4:3, as the monitor shows the picture";
    return false;
  }
  // 4:3 ties the height to the width, so bounding the width bounds both. The width is then a
  // multiple of 4, but the height can be odd, as in 324x243.
  if (s.width < kLeast.width || s.width > kGreatest.width || s.height % 2 != 0) {
    wrong = "wants " + VideoSizeRange();
    return false;
  }
  size = s;
  return true;
}

VideoSize DefaultVideoSize(VideoFormat format) {
  switch (format) {
    case VideoFormat::kMkv:
      return {320, 200};
    case VideoFormat::kGif:
      // Every picture of a GIF is stored whole when the colours change, as in a fade.
      return {640, 480};
    case VideoFormat::kMp4:
    case VideoFormat::kWebm:
      break;
  }
  return {960, 720};
}

bool TakesVideoSize(VideoFormat format) { return format != VideoFormat::kMkv; }

std::string ToString(VideoSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

}  // namespace host
