#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/video/video_format.h"
#include "host/video/video_recorder.h"
#include "platform/machine.h"

namespace host::window {

// F10's recordings: each into the next bounce-NNNN.mp4 in `dir` (made when first needed), never
// over a file that is there, encoded on a thread of its
// own so that the picture and the sound wait for it only when it cannot keep pace, which is
// said at once. A recording that has been stopped finishes its file in the background; the end
// of the run waits for every file.
class Recordings : public platform::MachineListener {
 public:
  Recordings(std::string dir, std::optional<VideoSize> size);
  ~Recordings() override;

  // Starts a recording at the machine's present moment, or stops the one that goes on.
  void Toggle(const platform::Machine& m);
  bool Recording() const { return current_ != nullptr; }
  // Where the recording that goes on is written.
  const std::string& CurrentPath() const { return currentPath_; }
  // Says where the files are that have been completed since the last call.
  void Poll();
  // The files completed since the last call, by their whole paths.
  std::vector<std::string> TakeSaved() { return std::exchange(saved_, {}); }
  // The first time the recording that goes on has fallen behind: what the title should say
  // of it, as "slowing play: 1920x1440 keeps pace". Once for each recording.
  std::optional<std::string> TakeNotice();
  // Stops the recording that goes on at `end` and waits until every file is complete.
  void Finish(platform::Micros end);

  void OnRetraceStart(platform::Micros t, const platform::Machine& m) override;
  void OnSpeaker(platform::Micros t, double hz) override;

 private:
  struct File {
    std::unique_ptr<video::VideoRecorder> recorder;
    std::string path;
  };
  void Stop(platform::Micros end);
  void Saved(File& file);

  std::string dir_;
  std::optional<VideoSize> size_;
  std::unique_ptr<video::VideoRecorder> current_;
  std::string currentPath_;
  bool noticed_ = false;
  std::vector<File> closing_;
  std::vector<std::string> saved_;
};

}  // namespace host::window
