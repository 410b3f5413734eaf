#pragma once

namespace platform {
class Machine;
}  // namespace platform

namespace host {

// Runs the DOS program on the machine, which it installs as the one the game talks to, until the
// program ends or the machine is switched off. Gives the program's exit code, or the status the
// machine was switched off with.
int RunProgram(platform::Machine& machine);

}  // namespace host
