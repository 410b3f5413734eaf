/*
 * Runs at most one recording at a time and follows stopped ones until their files are done. Toggle
 * puts a recorder in current_, which the machine's events feed; Stop moves it to closing_; Poll or
 * Finish passes it to Saved, which queues its path for TakeSaved.
 */
#include "host/window/recordings.h"

#include <cstdio>
#include <filesystem>

#include "host/session/report.h"
#include "host/window/screenshot_name.h"

namespace host::window {

Recordings::Recordings(std::string dir, std::optional<VideoSize> size)
    : dir_(std::move(dir)), size_(size) {}

Recordings::~Recordings() {
  for (File& f : closing_) f.recorder->WaitForFile();
}

void Recordings::Toggle(const platform::Machine& m) {
  if (current_) {
    Stop(m.Now());
    return;
  }
  std::string error;
  const std::string path = ClaimNumberedName(dir_, ".mp4", error);
  if (path.empty()) {
    Complain("recording: " + error);
    return;
  }
  current_ = video::VideoRecorder::Open(
      "recording", path, size_, {.from = m.Now(), .hz = m.SpeakerHz(), .realTime = true}, error);
  if (!current_) {
    Complain(error);
    std::error_code ignored;
    // ClaimNumberedName has already made an empty file under this name; left there, it would also
    // push the next number up.
    std::filesystem::remove(path, ignored);
    return;
  }
  currentPath_ = path;
  noticed_ = false;
  std::printf("bounce: recording into %s\n", path.c_str());
  std::fflush(stdout);
}

void Recordings::Stop(platform::Micros end) {
  // Finish calls this whether or not a recording goes on.
  if (!current_) return;
  current_->Stop(end);
  closing_.push_back({std::move(current_), currentPath_});
}

std::optional<std::string> Recordings::TakeNotice() {
  if (!current_ || noticed_ || !current_->FellBehind()) return std::nullopt;
  noticed_ = true;
  return video::SlowingNotice(*current_->FellBehind());
}

void Recordings::Poll() {
  for (auto it = closing_.begin(); it != closing_.end();) {
    // Recordings may complete out of order, so one still busy does not hold up those after it.
    if (!it->recorder->Done()) {
      ++it;
      continue;
    }
    Saved(*it);
    it = closing_.erase(it);
  }
}

void Recordings::Finish(platform::Micros end) {
  Stop(end);
  // Stop has put the last recording into closing_ too, so this wait covers it.
  for (File& f : closing_) Saved(f);
  closing_.clear();
}

void Recordings::Saved(File& file) {
  // A file that could not be written has said so already.
  if (!file.recorder->WaitForFile()) return;
  std::error_code ec;
  const auto where = std::filesystem::absolute(file.path, ec).lexically_normal();
  // Without an absolute path the name is given as it was opened.
  saved_.push_back(ec ? file.path : where.string());
  std::printf("bounce: recording saved as %s\n", saved_.back().c_str());
  std::fflush(stdout);
}

void Recordings::OnRetraceStart(platform::Micros t, const platform::Machine& m) {
  if (current_) current_->OnRetraceStart(t, m);
}

void Recordings::OnSpeaker(platform::Micros t, double hz) {
  if (current_) current_->OnSpeaker(t, hz);
}

}  // namespace host::window
