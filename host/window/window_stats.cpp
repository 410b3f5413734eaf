/*
 * Logs a run as text, one line per event, with a line of totals from Summary. The constructor
 * decides whether there is a file; each writing method tests for it, while the counters advance
 * either way. Start must come before Summary, which measures from the time Start stored, and
 * before any speaker line can be written. Present and key lines carry system time beside virtual
 * time.
 */
#include "host/window/window_stats.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "host/window/speaker_output.h"

namespace host::window {

namespace {

// On the same clock as other processes' time stamps.
long long RealMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// User plus system time over all threads of the process, so it can exceed the wall time.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

unsigned long long Ull(std::uint64_t v) { return static_cast<unsigned long long>(v); }

}  // namespace

WindowStats::WindowStats() {
  // A failed open leaves a null pointer, the same as no variable.
  if (const char* path = std::getenv("BOUNCE_WINDOW_STATS")) file_ = std::fopen(path, "w");
}

WindowStats::~WindowStats() {
  if (file_ != nullptr) std::fclose(file_);
}

void WindowStats::Start(const char* display, std::uint64_t wallNow,
                        const std::unique_ptr<SpeakerOutput>& speaker) {
  wallStart_ = wallNow;
  // Keeps the address of the caller's pointer, not of the device, so a device closed later reads
  // as empty here; that pointer must outlive the tone callbacks.
  speaker_ = &speaker;
  if (file_ != nullptr) std::fprintf(file_, "display %s\n", display);
}

void WindowStats::Ahead(std::uint64_t micros) { mostLead_ = std::max(mostLead_, micros); }

void WindowStats::Presented(platform::Micros frameAt, std::uint64_t took) {
  ++framesPresented_;
  if (file_ != nullptr) {
    std::fprintf(file_, "present %lld %llu %llu\n", RealMicros(), Ull(frameAt), Ull(took));
  }
}

void WindowStats::OnKey(platform::Micros t, std::uint8_t code) {
  if (file_ != nullptr)
    std::fprintf(file_, "key %lld %llu %02X\n", RealMicros(), Ull(t), unsigned{code});
}

void WindowStats::OnSpeaker(platform::Micros t, double hz) {
  if (file_ != nullptr && speaker_ != nullptr && *speaker_) {
    std::fprintf(file_, "speaker %llu %.2f %.2f\n", Ull(t), hz, (*speaker_)->LatencyMillis());
  }
}

void WindowStats::SoundMoved(platform::Micros t, std::int64_t micros) {
  if (file_ != nullptr)
    std::fprintf(file_, "sound_moved %llu %lld\n", Ull(t), static_cast<long long>(micros));
}

void WindowStats::Summary(std::uint64_t wallNow, std::uint64_t timeGivenUp) {
  if (file_ == nullptr) return;
  const double wall = static_cast<double>(wallNow - wallStart_) / 1e6;
  std::fprintf(file_,
               "summary wall_s=%.3f cpu_s=%.3f frames_latched=%llu frames_presented=%llu "
               "most_lead_us=%llu given_up_us=%llu\n",
               wall, CpuSeconds(), Ull(framesLatched_), Ull(framesPresented_), Ull(mostLead_),
               Ull(timeGivenUp));
  // Hands the buffered lines over now instead of at the destructor's close.
  std::fflush(file_);
}

}  // namespace host::window
