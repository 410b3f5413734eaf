#pragma once

#include <string>
#include <vector>

namespace host {

// One exit status, or a family of them, as --help, the man page and the README give it. Adding a
// status is adding a row to ExitStatusTable(); the texts are made from the rows.
struct ExitStatusRow {
  std::string status{};  // "74", "129, 130, 143"
  std::string help{};    // a few words, starting in lower case: --help's line
  // What the man page and the README add, in sentences; `code` in backquotes.
  std::string details{};
};

// The statuses in the order the texts give them: the program's own first, then the host's.
const std::vector<ExitStatusRow>& ExitStatusTable();

}  // namespace host
