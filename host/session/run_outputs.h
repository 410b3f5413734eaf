#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/session/options.h"
#include "host/session/output_file.h"
#include "host/session/run_output.h"

namespace host {

// --trace: JSON Lines of the mode, speaker, key and exit events, one line a write.
std::unique_ptr<RunOutput> MakeTraceLog(std::unique_ptr<OutputFile> file);

// --record-keys: every code that reached port 60h, in the --keys format.
std::unique_ptr<RunOutput> MakeKeyRecording(std::unique_ptr<OutputFile> file);

// --wav: the speaker through the band-limited synthesiser at host::kSoundRate, written a few
// seconds at a time.
std::unique_ptr<RunOutput> MakeWavRecording(std::unique_ptr<OutputFile> file);

// --screenshot: a PNG at the first retrace start at or after each moment asked for. A moment
// that the run never reached is a lost output.
std::unique_ptr<RunOutput> MakeScreenshots(std::vector<ScreenshotRequest> shots);

}  // namespace host
