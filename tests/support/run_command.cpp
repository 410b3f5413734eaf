#include "support/run_command.h"

#include <sys/wait.h>

#include <cstdlib>

#include "support/temp_dir.h"

namespace test_support {
namespace {

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  const TempDir outputs;
  std::string command;
  if (!cwd.empty()) command = "cd " + Quote(cwd.string()) + " && ";
  for (const std::string& word : argv) command += Quote(word) + " ";
  command += ">" + Quote(outputs.Path("out")) + " 2>" + Quote(outputs.Path("err")) + " </dev/null";
  const int raw = std::system(command.c_str());
  CommandResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + raw;
  result.out = outputs.Read("out");
  result.err = outputs.Read("err");
  return result;
}

}  // namespace test_support
