#pragma once

#include <string_view>

#include "host/core/printable.h"

namespace host {

// The exit statuses of the host's own, beside the program's exit code.
inline constexpr int kStatusBadInput = 2;
// EX_DATAERR of sysexits.h: --verify found the run unlike its replay.
inline constexpr int kStatusReplayDiffers = 65;
// EX_UNAVAILABLE of sysexits.h: the window's display went away during the run.
inline constexpr int kStatusDisplayGone = 69;
// EX_IOERR of sysexits.h: an output could not be written or completed.
inline constexpr int kStatusOutputFailed = 74;
// 128 + the signal's number, as a shell reports a process ended by it.
inline constexpr int kStatusSignalBase = 128;

// One line on standard error: "bounce: " and the message.
void Complain(std::string_view message);

}  // namespace host
