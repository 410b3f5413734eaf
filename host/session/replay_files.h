#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/core/replay.h"
#include "host/core/replay_run.h"
#include "host/session/output_file.h"
#include "host/session/run_output.h"

namespace host {

// Reads and checks the replay at `path` (a file or a pipe, as --keys): false and one line that
// names it when it is no whole replay of this format.
bool ReadReplay(const std::string& path, Replay& replay, std::string& error);

// --record-replay: the run as a replay, written whole when the run ends.
class ReplayRecording : public RunOutput {
 public:
  ReplayRecording(std::unique_ptr<OutputFile> file, std::vector<ReplayPicture> pictures,
                  std::uint32_t heapBytes);

  void OnKey(platform::Micros t, std::uint8_t code) override { recorder_.OnKey(t, code); }
  void OnRetraceStart(platform::Micros t, const platform::Machine& m) override {
    recorder_.OnRetraceStart(t, m);
  }
  void OnSpeaker(platform::Micros t, double hz) override { recorder_.OnSpeaker(t, hz); }
  void OnExit(platform::Micros t, std::uint8_t code) override { recorder_.OnExit(t, code); }

  // The run was switched off at its end, before anything of that moment (--stop-at), rather than
  // stopped after it.
  void SwitchedOff() { switchedOff_ = true; }

  bool Finish(platform::Micros end) override;

 private:
  std::unique_ptr<OutputFile> file_;
  ReplayRecorder recorder_;
  bool switchedOff_ = false;
};

}  // namespace host
