#include "host/core/run_program.h"

#include "game/game.h"
#include "platform/machine.h"

namespace host {

int RunProgram(platform::Machine& machine) {
  platform::MachineScope scope(machine);
  try {
    game::Main();
  } catch (const platform::ProgramEnd& end) {
    return end.code;
  } catch (const platform::PowerOff& off) {
    return off.status;
  }
  // The program always ends through the exit service; returning is ending with code 0.
  return 0;
}

}  // namespace host
