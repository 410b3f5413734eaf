#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/core/replay.h"
#include "host/session/options.h"
#include "host/session/run_output.h"
#include "platform/machine.h"

namespace host {

// Thrown by a front end's pacer to start the run again on a fresh machine (a seek in a replay):
// the session makes one and attaches the front end to it again.
struct RunAgain {};

// A front end that shows the machine to a person: it listens to the machine and paces it.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // With --replay, before the first Attach: the front end feeds the machine the replay's keys,
  // stops it at the replay's end, and says where the run differs from it. It may throw RunAgain
  // from its pacer.
  virtual void Watch(const Replay& /*replay*/) {}
  // Before the program starts, on each machine of the run.
  virtual void Attach(platform::Machine& machine) = 0;
  // After it has ended (or been switched off) and its outputs are complete; may hold the process
  // for the player to read. Gives the status, or another when the front end was cut short (a
  // stop signal, the display going away).
  virtual int Finish(platform::Machine& /*machine*/, int status) { return status; }
  // What an output says the player should see at once, on the game's thread: --video's
  // encoders slowing the play, as "slowing play: 1280x960 keeps pace".
  virtual void Notice(const std::string& /*notice*/) {}
};

// How an output reaches the front end's Notice.
using OutputNotice = std::function<void(const std::string& notice)>;

// Opens --video's recorder, which lives above the session: into `path`, at `size` when one was
// asked. `notice` is set when a front end paces the run: the recording is then in real time, and
// says through it when its encoders slow the play. Null and a one-line reason in `error` when
// the file cannot be written.
using VideoOpener =
    std::function<std::unique_ptr<RunOutput>(const std::string& path, std::optional<VideoSize> size,
                                             const OutputNotice& notice, std::string& error)>;

// Runs the game once on a fresh machine with the outputs the options ask for, and gives the
// process's exit status: the program's exit code, 124 after --stop-at, 128 + N after signal N,
// 2 for bad host input before the run, 74 when an output could not be written or completed.
// Without a front end the virtual clock runs as fast as it can. Without `openVideo`, --video is
// refused as bad input.
int RunSession(const Options& options, FrontEnd* frontEnd, const VideoOpener& openVideo = {});

}  // namespace host
