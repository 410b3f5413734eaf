#pragma once

#include "platform/machine.h"

namespace host {

// One output of a run (a log, a recording, pictures). Each opens its files before the run, so
// that a path that cannot be written is refused with status 2 before anything happens; hears the
// machine while the run goes; and is completed when the run has ended, however it ended: the
// program's end, --stop-at, a signal or a closed window. An output that could not be written or
// completed has said so in one line on standard error, and the run's status becomes 74.
class RunOutput : public platform::MachineListener {
 public:
  // The run ended at virtual time `end`. False when anything of this output was lost.
  virtual bool Finish(platform::Micros end) = 0;
};

}  // namespace host
