#pragma once

namespace host {

// SIGINT, SIGTERM and SIGHUP end a run as --stop-at does: the first asks the run to stop at its
// current virtual time, so that every output is completed and the status is 128 + the signal's
// number; a second ends the process at once with that status for itself. A signal that is
// ignored when the process starts stays ignored, as a shell expects of a background job.
void InstallStopSignals();

// The signal that asked the run to stop, or 0.
int StopSignal();

// A reader that goes away (`bounce --trace /dev/stdout | head`) costs that output alone: the
// write fails with EPIPE and is reported as any failed write, instead of SIGPIPE ending the
// process silently with the other outputs incomplete.
void IgnoreBrokenPipes();

}  // namespace host
