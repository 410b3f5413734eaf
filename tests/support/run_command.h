#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

struct CommandResult {
  int status = -1;  // the exit status, or kKilledBySignal + N after signal N (process.h)
  std::string out;
  std::string err;
};

// Runs a program with its arguments, each passed as one word, in `cwd` (the test's own when
// empty), with no standard input, and waits for its end. A program that cannot be started
// throws, as Process does.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::filesystem::path& cwd = {});

}  // namespace test_support
