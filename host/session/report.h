#pragma once

#include <string>
#include <string_view>

namespace host {

// The exit statuses of the host's own, beside the program's exit code.
inline constexpr int kStatusBadInput = 2;
// EX_UNAVAILABLE of sysexits.h: the window's display went away during the run.
inline constexpr int kStatusDisplayGone = 69;
// EX_IOERR of sysexits.h: an output could not be written or completed.
inline constexpr int kStatusOutputFailed = 74;
// 128 + the signal's number, as a shell reports a process ended by it.
inline constexpr int kStatusSignalBase = 128;

// One line on standard error: "bounce: " and the message.
void Complain(std::string_view message);

// Text from outside (a file name, a line of a script) made safe for a one-line message: control
// characters and bytes that are not UTF-8 become \xNN escapes.
std::string Printable(std::string_view text);

}  // namespace host
