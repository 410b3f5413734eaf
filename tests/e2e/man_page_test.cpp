// The man page's headless example, run as a reader would type it: its commands are taken from
// the page itself, so an example that stops working fails here.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_bounce.h"
#include "support/run_command.h"

namespace {

// groff's escapes in the examples, as a shell gets them.
std::string Unescape(std::string line) {
  const std::pair<std::string, std::string> kEscapes[] = {
      {"\\-", "-"}, {"\\(aq", "'"}, {"\\e", "\\"}, {"\\&", ""}};
  for (const auto& [escape, text] : kEscapes) {
    for (std::size_t at = 0; (at = line.find(escape, at)) != std::string::npos;) {
      line.replace(at, escape.size(), text);
      at += text.size();
    }
  }
  return line;
}

// Each example of the EXAMPLES section as the lines of shell it shows.
std::vector<std::vector<std::string>> Examples(const std::string& page) {
  std::istringstream in(page);
  std::vector<std::vector<std::string>> examples;
  bool inExamples = false, inBlock = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH", 0) == 0) inExamples = line == ".SH EXAMPLES";
    if (!inExamples) continue;
    if (line == ".RS") {
      inBlock = true;
      examples.emplace_back();
    } else if (line == ".RE") {
      inBlock = false;
    } else if (inBlock && line.rfind(".B ", 0) == 0) {
      examples.back().push_back(Unescape(line.substr(3)));
    }
  }
  return examples;
}

TEST(ManPage, TheHeadlessExampleRunsAndWritesWhatItNames) {
  std::ifstream in(BOUNCE_SOURCE_DIR "/dist/bounce.6.in");
  std::ostringstream page;
  page << in.rdbuf();
  int run = 0;
  for (const auto& example : Examples(page.str())) {
    std::string script;
    for (const auto& line : example) script += line + "\n";
    if (script.find("--headless") == std::string::npos) continue;
    ++run;
    e2e::Scratch dir;
    const std::string path =
        std::filesystem::path(BOUNCE_EXE).parent_path().string() + ":/usr/bin:/bin";
    const auto result =
        test_support::RunCommand({"env", "PATH=" + path, "sh", "-e", "-c", script}, dir.Dir());
    // A run switched off by --stop-at ends with 124, and sh -e with it; a replay checked, with 0.
    const bool checks = script.find("--verify") != std::string::npos;
    EXPECT_EQ(result.status, checks ? 0 : 124) << script << result.err;
    EXPECT_EQ(result.err, "") << script;
    const std::regex output(
        "--(?:wav|trace|video|record-keys|record-replay) (\\S+)|--screenshot [0-9.]+:(\\S+)");
    for (std::sregex_iterator m(script.begin(), script.end(), output), end; m != end; ++m) {
      const std::string file = (*m)[1].matched ? (*m)[1].str() : (*m)[2].str();
      std::error_code ec;
      EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path(file), ec) &&
                  std::filesystem::file_size(dir.Path(file), ec) > 0)
          << file << " of\n"
          << script;
    }
  }
  EXPECT_GT(run, 0) << "the man page has no headless example";
}

}  // namespace
