#include "host/session/video_request.h"

#include <cctype>

namespace host {

namespace {

constexpr int kMaxWidth = 4096;
constexpr int kMinWidth = 320;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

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
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  const std::string ext = Lower(path.substr(dot + 1));
  if (ext == "mp4") return VideoFormat::kMp4;
  if (ext == "webm") return VideoFormat::kWebm;
  if (ext == "mkv") return VideoFormat::kMkv;
  if (ext == "gif") return VideoFormat::kGif;
  return {};
}

bool ParseVideoSize(const std::string& text, VideoSize& size, std::string& error) {
  const auto x = text.find('x');
  VideoSize s;
  if (x == std::string::npos || !ParseSide(text.substr(0, x), s.width) ||
      !ParseSide(text.substr(x + 1), s.height)) {
    error = "--video-size wants WIDTHxHEIGHT such as 960x720, got '" + text + "'";
    return false;
  }
  if (s.width * 3 != s.height * 4) {
    error = "--video-size must be 4:3, as the monitor shows the picture, got '" + text + "'";
    return false;
  }
  if (s.width < kMinWidth || s.width > kMaxWidth || s.height % 2 != 0) {
    error = "--video-size wants an even 4:3 size from 320x240 to 4096x3072, got '" + text + "'";
    return false;
  }
  size = s;
  return true;
}

bool TakesVideoSize(VideoFormat format) { return format != VideoFormat::kMkv; }

}  // namespace host
