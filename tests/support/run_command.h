#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

struct CommandResult {
  int status = -1;  // the exit status, or 1000 + the raw wait status for a signal
  std::string out;
  std::string err;
};

// Runs a program with its arguments, each passed as one word, in `cwd` (the test's own when
// empty), with no standard input.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::filesystem::path& cwd = {});

}  // namespace test_support
