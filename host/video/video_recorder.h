#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/frame.h"
#include "host/core/speaker_stream.h"
#include "host/session/run_output.h"
#include "host/video/video_writer.h"
#include "platform/machine.h"

namespace host::video {

// Records what the monitor and the speaker gave from the first VGA frame that begins at or
// after `from`: each frame's picture as latched at its retrace start, and the speaker through
// the same band-limited synthesiser as the WAV, sample 0 at the start of that first frame.
class VideoRecorder : public RunOutput {
 public:
  struct Start {
    platform::Micros from = 0;
    double hz = 0.0;  // what the speaker sounds at `from`
    // For a front end in real time, where encoders that cannot keep pace slow the play: said in
    // one line on standard error the first time.
    bool realTime = false;
    // With `realTime`, also told then, on the game's thread, what the window's title should say
    // of it (SlowingNotice).
    std::function<void(const std::string& notice)> onSlowing = {};
  };

  // What a recording whose encoders fell behind knows of their pace.
  struct Behind {
    double framesPerSecond = 0.0;
    // The largest size that would keep pace; none for a format that takes no size.
    std::optional<VideoSize> keepsPace;
  };

  // A recorder into `path`, its format chosen by the extension, its encoders on a thread of
  // their own behind a queue bounded in memory (video_thread.h); null and a one-line reason
  // when the file cannot be written. `option` names it in messages, as in "--video".
  static std::unique_ptr<VideoRecorder> Open(const std::string& option, const std::string& path,
                                             std::optional<VideoSize> size, const Start& start,
                                             std::string& error);

  // Into `writer` on the caller's thread.
  VideoRecorder(std::unique_ptr<VideoWriter> writer, const Start& start);
  // One neither finished nor stopped, that holds no frame, was opened for a run that was refused
  // before it began: its file is given up (VideoWriter::Abandon).
  ~VideoRecorder() override;

  void OnSpeaker(platform::Micros t, double hz) override;
  void OnRetraceStart(platform::Micros t, const platform::Machine& m) override;

  // The recording ends at virtual time `end`: the frame that `end` falls in (its picture the
  // last one latched, when its retrace has not come) and the sound up to `end`, then the file's
  // end. False when anything could not be written, which has been said.
  bool Finish(platform::Micros end) override;
  // The same in two steps, for encoders on a thread of their own: Stop hands over the rest
  // without waiting, the file is Done later, and WaitForFile gives what Finish would.
  void Stop(platform::Micros end);
  bool Done() const { return writer_->Done(); }
  bool WaitForFile() { return writer_->Finish(); }

  // Set, on the game's thread, when the encoders of a recording in real time first made it wait.
  const std::optional<Behind>& FellBehind() const { return behind_; }

 private:
  void SoundUpTo(platform::Micros t);

  std::unique_ptr<VideoWriter> writer_;
  std::uint64_t firstFrame_;
  platform::Micros origin_;
  std::uint64_t frames_ = 0;
  Frame frame_;
  PcmSpeakerStream sound_;
  bool stopped_ = false;
  std::optional<Behind> behind_;
};

// What the window's title says of a recording whose encoders slow the play, as
// "slowing play: 1920x1440 keeps pace".
std::string SlowingNotice(const VideoRecorder::Behind& behind);

}  // namespace host::video
