/*
 * Feeds a video writer from the machine's events, with pictures and sound both timed on the
 * virtual clock from origin_. Each retrace hands over the sound up to that moment and then the
 * picture latched there. frames_ counts the pictures handed over, so that Stop can repeat the last
 * one until the count matches the end time. Open builds the recorder first and gives it a threaded
 * writer afterwards; no event may arrive before that.
 */
#include "host/video/video_recorder.h"

#include <algorithm>
#include <cstdio>

#include "host/session/report.h"
#include "host/video/video_thread.h"

namespace host::video {

namespace {
// In real time the encoders give way to the game and the window, which must keep their pace
// while the encoders have the rest of the machine.
constexpr int kEncoderNiceness = 10;
}  // namespace

std::unique_ptr<VideoRecorder> VideoRecorder::Open(const std::string& option,
                                                   const std::string& path,
                                                   std::optional<VideoSize> size,
                                                   const Start& start, std::string& error) {
  const auto format = VideoFormatFor(path);
  if (!format) {
    error = option + " " + Printable(path) + ": not .mp4, .webm, .mkv or .gif";
    return nullptr;
  }
  // Read back for MP4's index, which moves to the front at the end.
  auto file = OutputFile::Open(option, path, error, true);
  if (!file) return nullptr;
  const VideoSize shape = size.value_or(DefaultVideoSize(*format));
  // Built without a writer because the callback below needs the recorder's address before the
  // writer exists.
  auto recorder = std::make_unique<VideoRecorder>(nullptr, start);
  VideoThread::Settings queue;
  // Outside real time the queue keeps its default settings, and falling behind is neither recorded
  // nor reported here.
  if (start.realTime) {
    queue.niceness = kEncoderNiceness;
    queue.onBehind = [self = recorder.get(), name = option + " " + Printable(path),
                      sized = TakesVideoSize(*format), shape,
                      onSlowing = start.onSlowing](double framesPerSecond) {
      Behind behind{framesPerSecond, std::nullopt};
      char line[160];
      std::snprintf(line, sizeof line,
                    ": the encoders keep up with %.0f of the %.0f frames a second at %dx%d, so "
                    "play slows to wait for them",
                    framesPerSecond, kFramesPerSecond, shape.width, shape.height);
      std::string message = name + line;
      if (sized) {
        behind.keepsPace = SizeThatKeepsPace(shape, framesPerSecond);
        const std::string keeps = std::to_string(behind.keepsPace->width) + "x" +
                                  std::to_string(behind.keepsPace->height);
        message += behind.keepsPace->width < shape.width
                       ? "; --video-size " + keeps + " would keep pace"
                       : "; " + keeps + " is the least --video-size";
      }
      self->behind_ = behind;
      Complain(message);
      if (onSlowing) onSlowing(SlowingNotice(behind));
    };
  }
  // The encoders are opened on the recording's own thread, which starts theirs.
  const VideoSettings settings{*format, shape};
  recorder->writer_ = VideoThread::Open(
      [&](std::string& why) { return VideoWriter::Open(std::move(file), settings, why); },
      std::move(queue), error);
  if (!recorder->writer_) return nullptr;
  return recorder;
}

std::string SlowingNotice(const VideoRecorder::Behind& behind) {
  std::string notice = "slowing play";
  if (const auto& keeps = behind.keepsPace) {
    notice +=
        ": " + std::to_string(keeps->width) + "x" + std::to_string(keeps->height) + " keeps pace";
  }
  return notice;
}

// The initialisers build on each other: origin_ comes from firstFrame_ and sound_ starts at
// origin_, so the members must stay declared in that order.
VideoRecorder::VideoRecorder(std::unique_ptr<VideoWriter> writer, const Start& start)
    : writer_(std::move(writer)),
      firstFrame_(FramesBegunBefore(start.from)),
      origin_(FrameStart(firstFrame_)),
      sound_(kRecordingAmplitude, kSoundRate, origin_) {
  // A tone already sounding at the start has had its change event, so it is set here or would be
  // missing until the next change.
  if (start.hz != 0.0) sound_.Change(origin_, start.hz);
}

VideoRecorder::~VideoRecorder() {
  // writer_ is null here when Open failed after building the recorder.
  if (!stopped_ && frames_ == 0 && writer_) writer_->Abandon();
}

void VideoRecorder::OnSpeaker(platform::Micros t, double hz) { sound_.Change(t, hz); }

void VideoRecorder::OnRetraceStart(platform::Micros t, const platform::Machine& m) {
  // A retrace before origin_ belongs to a frame that began before the recording.
  if (t < origin_ || stopped_) return;
  SoundUpTo(t);
  frame_.Latch(t, m);
  writer_->AddFrame(frame_);
  ++frames_;
}

void VideoRecorder::SoundUpTo(platform::Micros t) {
  const auto samples = sound_.UpTo(t);
  if (!samples.empty()) writer_->AddSound(samples.data(), samples.size());
}

void VideoRecorder::Stop(platform::Micros end) {
  if (stopped_) return;
  stopped_ = true;
  // An end at or before origin_ adds no sound or frames; the check also keeps the unsigned
  // subtraction below from wrapping.
  if (end > origin_) {
    SoundUpTo(end);
    const std::uint64_t frames = FramesBegunBefore(end) - firstFrame_;
    // If firstFrame_ is 100 and 103 frames have begun before the end, 3 are due; with 2 already
    // written, the last picture goes out once more.
    for (; frames_ < frames; ++frames_) writer_->AddFrame(frame_);
  }
  // Reached even when nothing was recorded, so the writer is still told to finish.
  writer_->FinishSoon();
}

bool VideoRecorder::Finish(platform::Micros end) {
  Stop(end);
  return WaitForFile();
}

}  // namespace host::video
