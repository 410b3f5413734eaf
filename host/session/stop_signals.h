#pragma once

namespace host {

// SIGINT, SIGTERM and SIGHUP end a run as --stop-at does: the first asks the run to stop at its
// current virtual time, so that every output is completed and the status is 128 + the signal's
// number; a second ends the process at once with that status for itself. A signal that is
// ignored when the process starts stays ignored, as a shell expects of a background job.
void InstallStopSignals();

// The signal that asked the run to stop, or 0.
int StopSignal();

// A wait that a stop signal can end, for what would otherwise block in the kernel past the
// signal: an open of a FIFO that waits for its other end, a read or write that waits for it.
enum class Waited { kReady, kTimedOut, kStopSignal };
// Until `fd` is ready for `events` (fd < 0: only the time passes), at most `timeoutMs`
// (negative: no limit). With `endOnStop`, a stop signal, one that came before the call too,
// ends it. An fd in error is ready: the call that follows says what is wrong.
Waited WaitForFd(int fd, short events, int timeoutMs, bool endOnStop = true);

// A reader that goes away (`bounce --trace /dev/stdout | head`) costs that output alone: the
// write fails with EPIPE and is reported as any failed write, instead of SIGPIPE ending the
// process silently with the other outputs incomplete.
void IgnoreBrokenPipes();

}  // namespace host
