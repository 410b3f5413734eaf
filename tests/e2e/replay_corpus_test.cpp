// Every replay of the corpus (tests/replays/) still verifies: a change that moves any frame of
// any of these runs, or any tone, is caught here. Each folder is the game's folder for its
// replays, but default/, whose replays play over the build's default pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_bounce.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(BOUNCE_SOURCE_DIR) / "tests" / "replays";

std::vector<std::string> CorpusReplays() {
  std::vector<std::string> replays;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(kCorpus, ec)) {
    if (entry.path().extension() == ".replay") {
      replays.push_back(fs::relative(entry.path(), kCorpus).string());
    }
  }
  std::sort(replays.begin(), replays.end());
  return replays;
}

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, Verifies) {
  const fs::path replay = kCorpus / GetParam();
  const fs::path folder = replay.parent_path();
  const std::string dir = folder.filename() == "default" ? BOUNCE_DATA_DIR : folder.string();
  e2e::Scratch scratch;
  const auto run = e2e::RunBounce(
      scratch, {"--headless", "--dir", dir, "--replay", replay.string(), "--verify"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(": verified, "), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Replays, Corpus, ::testing::ValuesIn(CorpusReplays()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
