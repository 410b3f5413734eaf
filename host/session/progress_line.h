#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace host {

// An output's name and its size now, as the progress line shows it.
struct OutputSize {
  std::string option;  // "--wav"
  std::uint64_t bytes = 0;
};

// "bounce: 1:02:03 played at 412x real time; --wav 12.3 MB, --video 4.5 MB": what a headless run
// has done, from its virtual time, the wall time it took and its outputs' sizes.
std::string ProgressText(platform::Micros played, std::uint64_t wallMicros,
                         const std::vector<OutputSize>& outputs);

// A headless run's one line of progress on a terminal, written again in place at most four times
// a second and wiped at the end, so that a run without --stop-at is seen to run and to grow its
// files. The wall clock and the sizes come from the caller.
class ProgressLine {
 public:
  static constexpr std::uint64_t kEvery = 250000;  // wall microseconds

  ProgressLine(std::FILE* terminal, std::function<std::vector<OutputSize>()> sizes)
      : out_(terminal), sizes_(std::move(sizes)) {}
  ~ProgressLine() { Wipe(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Start(std::uint64_t wallNow) {
    start_ = wallNow;
    next_ = wallNow + kEvery;
  }
  // At virtual time t: writes the line when its time has come.
  void Update(platform::Micros t, std::uint64_t wallNow);
  // Takes the line off the terminal, for other text or the end.
  void Wipe();

 private:
  std::FILE* out_;
  std::function<std::vector<OutputSize>()> sizes_;
  std::uint64_t start_ = 0;
  std::uint64_t next_ = 0;
  std::size_t shown_ = 0;  // characters of the line on the terminal now
};

}  // namespace host
