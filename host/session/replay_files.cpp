/*
 * Loads a replay by reading its text and then parsing it, and saves one from what the recorder
 * gathered. Nothing is written to the recording's file before Finish.
 */
#include "host/session/replay_files.h"

#include "host/session/key_script.h"
#include "host/session/report.h"

namespace host {

bool ReadReplay(const std::string& path, Replay& replay, std::string& error) {
  std::string text;
  if (!ReadScriptFile("--replay", path, "a replay", kMaxReplayBytes, text, error)) return false;
  std::string why;
  if (!ParseReplay(text, replay, why)) {
    error = "--replay " + Printable(path) + ": " + why;
    return false;
  }
  return true;
}

ReplayRecording::ReplayRecording(std::unique_ptr<OutputFile> file,
                                 std::vector<ReplayPicture> pictures, std::uint32_t heapBytes)
    : file_(std::move(file)), recorder_(std::move(pictures), heapBytes) {}

bool ReplayRecording::Finish(platform::Micros end) {
  // Either limit gives up the whole recording instead of writing a shortened one. Both branches go
  // on to Close, which returns false after a Fail or a failed Append.
  if (recorder_.TooLong() || end > kMaxReplayLength) {
    file_->Fail("the run went on past " + std::to_string(kMaxReplayLength / 3600000000) +
                " hours of play, more than a replay holds");
  } else {
    file_->Append(FormatReplay(recorder_.Upto(end, switchedOff_)));
  }
  return file_->Close();
}

}  // namespace host
