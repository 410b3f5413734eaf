/*
 * Sends a command's output to files in a temporary directory and reads them back once it has
 * ended; unlike a pipe, a file needs no reader meanwhile.
 */
#include "support/run_command.h"

#include "support/process.h"
#include "support/temp_dir.h"

namespace test_support {

CommandResult RunCommand(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  const TempDir outputs;
  CommandResult result;
  {
    Process process({.argv = argv,
                     .cwd = cwd,
                     .stdoutPath = outputs.Path("out"),
                     .stderrPath = outputs.Path("err")});
    // CTest's time limit ends a command that never does.
    std::optional<int> status;
    // Exit status 0 ends the loop too: only an empty optional repeats the wait.
    while (!(status = process.Wait(std::chrono::minutes(1)))) {
    }
    result.status = *status;
  }
  result.out = outputs.Read("out");
  result.err = outputs.Read("err");
  return result;
}

}  // namespace test_support
