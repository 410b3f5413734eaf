/*
 * Formats a run's progress and keeps it on one terminal line. Update is a no-op until its time has
 * come, then asks for the output sizes and redraws; the length of the last line drawn tells the
 * next redraw or Wipe how much to blank.
 */
#include "host/session/progress_line.h"

#include <string>

namespace host {

namespace {

std::string TwoDigits(std::uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string Size(std::uint64_t bytes) {
  constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB"};
  if (bytes < 1000) return std::to_string(bytes) + " B";
  double v = static_cast<double>(bytes);
  std::size_t unit = 0;
  // The limit is where one decimal would round up to 1000.0: 999949 bytes show as 999.9 kB, 999950
  // as 1.0 MB. TB is the last unit, so larger values just grow.
  while (v >= 999.95 && unit + 1 < std::size(kUnits)) {
    v /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", v, kUnits[unit]);
  return text;
}

}  // namespace

std::string ProgressText(platform::Micros played, std::uint64_t wallMicros,
                         const std::vector<OutputSize>& outputs) {
  const std::uint64_t seconds = played / 1000000;
  std::string text = "bounce: " + std::to_string(seconds / 3600) + ":" +
                     TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60) + " played";
  // With no wall time elapsed the speed is left out, which also avoids dividing by zero.
  if (wallMicros > 0) {
    const double speed = static_cast<double>(played) / static_cast<double>(wallMicros);
    char at[48];
    std::snprintf(at, sizeof at, speed < 10 ? " at %.1fx real time" : " at %.0fx real time", speed);
    text += at;
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    text += (i == 0 ? "; " : ", ") + outputs[i].option + " " + Size(outputs[i].bytes);
  }
  return text;
}

void ProgressLine::Update(platform::Micros t, std::uint64_t wallNow) {
  if (wallNow < next_) return;
  // Counted from now, not from the time missed, so a late call is not followed by a burst of
  // redraws.
  next_ = wallNow + kEvery;
  const std::string line = ProgressText(t, wallNow - start_, sizes_());
  // Spaces over what a longer line before left, then back to the start for the next one.
  std::string out = "\r" + line;
  if (line.size() < shown_) out += std::string(shown_ - line.size(), ' ');
  out += "\r";
  std::fputs(out.c_str(), out_);
  std::fflush(out_);
  shown_ = line.size();
}

void ProgressLine::Wipe() {
  // Makes a second call, such as the destructor's, write nothing.
  if (shown_ == 0) return;
  std::fputs(("\r" + std::string(shown_, ' ') + "\r").c_str(), out_);
  std::fflush(out_);
  shown_ = 0;
}

}  // namespace host
