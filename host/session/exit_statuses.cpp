/*
 * Holds the wording of the exit statuses as data, from which StatusesSection makes its man page
 * and Markdown tables. The host's own numbers are put together from the named constants, so a
 * changed constant changes the texts too. The table is built on the first request and shared after
 * that.
 */
#include "host/session/exit_statuses.h"

#include <csignal>

#include "host/session/options.h"
#include "host/session/report.h"

namespace host {

namespace {

std::string Status(int status) { return std::to_string(status); }

// The wording must suit the code that joins it: Sentence() capitalises help and adds a full stop,
// then details follow after a space. So help has no stop of its own and details is whole
// sentences: "a picture could not be loaded" becomes "A picture could not be loaded. Its message
// is on standard output." A row without details gives its help alone.
std::vector<ExitStatusRow> MakeExitStatusTable() {
  return {
      {.status = "0", .help = "the game ended after Esc, or the window was closed"},
      {.status = "1",
       .help = "a picture could not be loaded",
       .details = "Its message is on standard output."},
      {.status = "100, 103, 203, ...",
       .help = "a DOS run-time error's code",
       .details = "Its report is on standard output (203: the heap is too small)."},
      {.status = Status(kStatusBadInput),
       .help = "bad options or host input, refused before the run",
       .details = "One line on standard error says which: a bad option or file on the command "
                  "line, or no display for the window."},
      {.status = Status(kStatusReplayDiffers),
       .help = "`--verify` found the run unlike its replay",
       .details = "One line on standard error names the first frame that differs, its moment "
                  "and what differs (EX_DATAERR of sysexits.h)."},
      {.status = Status(kStatusDisplayGone),
       .help = "the window's display went away",
       .details = "The window was destroyed from outside or the connection to the X server was "
                  "lost. The run stops where it is and its outputs are completed and kept, as "
                  "after a signal; one line on standard error says which (EX_UNAVAILABLE of "
                  "sysexits.h)."},
      {.status = Status(kStatusOutputFailed),
       .help = "an output could not be written or completed",
       .details = "A full disk, a write error, a pipe whose reader went away, a screenshot whose "
                  "moment the run never reached, `--help` that could not be written: one line "
                  "on standard error names the option and the file, and the other outputs are "
                  "completed. It replaces the game's own status (EX_IOERR of sysexits.h)."},
      {.status = Status(kStopAtStatus), .help = "`--stop-at` switched the machine off"},
      {.status = Status(kStatusSignalBase + SIGHUP) + ", " + Status(kStatusSignalBase + SIGINT) +
                 ", " + Status(kStatusSignalBase + SIGTERM),
       .help = "SIGHUP, SIGINT or SIGTERM ended the run (128 + the signal's number)",
       .details = "Every output is completed."},
  };
}

}  // namespace

const std::vector<ExitStatusRow>& ExitStatusTable() {
  // A local static is built once, even if threads race to the first call, and the reference
  // returned stays valid until the program's statics are destroyed.
  static const std::vector<ExitStatusRow> table = MakeExitStatusTable();
  return table;
}

}  // namespace host
