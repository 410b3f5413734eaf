#include "host/session/run_outputs.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "host/core/frame.h"
#include "host/core/speaker_stream.h"
#include "host/session/image_files.h"
#include "host/session/key_script.h"
#include "host/session/report.h"
#include "host/session/wav_file.h"
#include "platform/hardware/crt_timing.h"

namespace host {

namespace {

using platform::Micros;

unsigned long long Ull(Micros t) { return static_cast<unsigned long long>(t); }

class TraceLog : public RunOutput {
 public:
  explicit TraceLog(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}

  void OnModeSet(Micros t, std::uint8_t mode) override {
    Line("{\"t\":%llu,\"event\":\"mode\",\"mode\":%u}\n", Ull(t), unsigned{mode});
  }
  void OnSpeaker(Micros t, double hz) override {
    if (hz == 0.0) {
      Line("{\"t\":%llu,\"event\":\"speaker\",\"hz\":0}\n", Ull(t));
    } else {
      Line("{\"t\":%llu,\"event\":\"speaker\",\"hz\":%.2f}\n", Ull(t), hz);
    }
  }
  void OnKey(Micros t, std::uint8_t code) override {
    Line("{\"t\":%llu,\"event\":\"key\",\"code\":%u}\n", Ull(t), unsigned{code});
  }
  void OnExit(Micros t, std::uint8_t code) override {
    Line("{\"t\":%llu,\"event\":\"exit\",\"code\":%u}\n", Ull(t), unsigned{code});
  }
  bool Finish(Micros) override { return file_->Close(); }

 private:
  template <typename... Args>
  void Line(const char* format, Args... args) {
    char line[128];
    const int n = std::snprintf(line, sizeof line, format, args...);
    file_->Append(line, static_cast<std::size_t>(n));
  }

  std::unique_ptr<OutputFile> file_;
};

class KeyRecording : public RunOutput {
 public:
  explicit KeyRecording(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}
  void OnKey(Micros t, std::uint8_t code) override { file_->Append(FormatKeyEvent({t, code})); }
  bool Finish(Micros) override { return file_->Close(); }

 private:
  std::unique_ptr<OutputFile> file_;
};

class WavRecording : public RunOutput {
 public:
  // A few seconds at a time: few writes, and little memory however long the run.
  static constexpr std::size_t kBlockSamples = 2 * kSoundRate;

  explicit WavRecording(std::unique_ptr<OutputFile> file)
      : wav_(std::move(file), kSoundRate), sound_(kRecordingAmplitude) {}

  void OnSpeaker(Micros t, double hz) override { sound_.Change(t, hz); }
  // The retraces come 70 times a second whatever the program does: the clock to write by.
  void OnRetraceStart(Micros t, const platform::Machine&) override {
    if (sound_.SamplesUpTo(t) - sound_.Rendered() >= kBlockSamples) WriteUpTo(t);
  }
  bool Finish(Micros end) override {
    WriteUpTo(end);
    return wav_.Finish();
  }

 private:
  // The speaker at rest, most of a run, is left out of a file on a disk as a hole.
  void WriteUpTo(Micros t) {
    for (auto s = sound_.NextStretch(t, kBlockSamples); !s.Empty();
         s = sound_.NextStretch(t, kBlockSamples)) {
      if (s.rest > 0) {
        wav_.AppendSilence(s.rest);
      } else {
        wav_.Append(s.sound.data(), s.sound.size());
      }
    }
    wav_.Commit();
  }

  WavFile wav_;
  PcmSpeakerStream sound_;
};

class Screenshots : public RunOutput {
 public:
  explicit Screenshots(std::vector<ScreenshotRequest> shots) : shots_(std::move(shots)) {
    std::stable_sort(shots_.begin(), shots_.end(),
                     [](const auto& a, const auto& b) { return a.at < b.at; });
  }

  void OnRetraceStart(Micros t, const platform::Machine& m) override {
    if (next_ >= shots_.size()) return;
    if (shots_[next_].at <= t) {
      frame_.Latch(t, m);
      const auto rgb = frame_.Rgb();
      for (; next_ < shots_.size() && shots_[next_].at <= t; ++next_) Write(shots_[next_], rgb);
    }
    // The next shot falls before the next retrace: should the run end in between, the frame on
    // the screen at its moment is this one. Kept for that case only, so that a long run does not
    // copy every frame.
    if (next_ < shots_.size() && shots_[next_].at < platform::crt::NextRetraceStart(t + 1)) {
      shown_.Latch(t, m);
    }
  }

  bool Finish(Micros end) override {
    // A moment that came before the end with no retrace after it (--stop-at 4001 and a shot at
    // 4000) takes the frame shown then; before the first retrace the monitor shows black.
    if (next_ < shots_.size() && shots_[next_].at <= end) {
      const auto rgb = shown_.Rgb();
      for (; next_ < shots_.size() && shots_[next_].at <= end; ++next_) Write(shots_[next_], rgb);
    }
    for (; next_ < shots_.size(); ++next_) {
      Complain("--screenshot " + Printable(shots_[next_].file) + ": the run ended at " +
               Millis(end) + " ms, before " + Millis(shots_[next_].at) + " ms");
      ok_ = false;
    }
    return ok_;
  }

 private:
  void Write(const ScreenshotRequest& shot, const std::vector<std::uint8_t>& rgb) {
    std::string error;
    if (!WritePng(shot.file, kFrameWidth, kFrameHeight, rgb.data(), error)) {
      Complain("--screenshot " + error);
      ok_ = false;
    }
  }

  static std::string Millis(Micros t) {
    std::string text = std::to_string(t / 1000);
    if (t % 1000 != 0) {
      std::string fraction = std::to_string(1000 + t % 1000).substr(1);
      while (fraction.back() == '0') fraction.pop_back();
      text += "." + fraction;
    }
    return text;
  }

  std::vector<ScreenshotRequest> shots_;
  std::size_t next_ = 0;
  Frame frame_;
  Frame shown_;  // the frame shown at the next shot's moment, should no retrace come after it
  bool ok_ = true;
};

}  // namespace

std::unique_ptr<RunOutput> MakeTraceLog(std::unique_ptr<OutputFile> file) {
  return std::make_unique<TraceLog>(std::move(file));
}
std::unique_ptr<RunOutput> MakeKeyRecording(std::unique_ptr<OutputFile> file) {
  return std::make_unique<KeyRecording>(std::move(file));
}
std::unique_ptr<RunOutput> MakeWavRecording(std::unique_ptr<OutputFile> file) {
  return std::make_unique<WavRecording>(std::move(file));
}
std::unique_ptr<RunOutput> MakeScreenshots(std::vector<ScreenshotRequest> shots) {
  return std::make_unique<Screenshots>(std::move(shots));
}

}  // namespace host
