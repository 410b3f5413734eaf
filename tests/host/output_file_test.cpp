#include "host/session/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// What a run does with a file it opened: nothing (it was refused before it began), or writes
// and closes it as a run that ended does.
TEST(OutputFile, ARefusedRunLeavesNoFileItMadeAndAFileThatWasThereAsItWas) {
  struct Case {
    const char* what;
    std::optional<std::string> before;  // the file's bytes before the run, or none
    std::function<void(host::OutputFile&)> run;
    std::optional<std::string> after;  // its bytes after, or no file
  };
  const auto refused = [](host::OutputFile&) {};
  const auto headerThenRefused = [](host::OutputFile& f) { ASSERT_TRUE(f.Append("RIFF")); };
  const auto closedEmpty = [](host::OutputFile& f) { EXPECT_TRUE(f.Close()); };
  const auto written = [](host::OutputFile& f) {
    ASSERT_TRUE(f.Append("ab"));
    ASSERT_TRUE(f.Close());
  };
  const auto patched = [](host::OutputFile& f) {
    ASSERT_TRUE(f.WriteAt(0, "xy", 2));
    ASSERT_TRUE(f.Close());
  };
  const Case cases[] = {
      {"made, refused", std::nullopt, refused, std::nullopt},
      {"made, refused after its header", std::nullopt, headerThenRefused, std::nullopt},
      {"there, refused", "the player's own", refused, "the player's own"},
      {"made, closed with nothing", std::nullopt, closedEmpty, ""},
      {"there, closed with nothing", "the player's own", closedEmpty, ""},
      {"there, written", "the player's own", written, "ab"},
      {"there, written in place", "the player's own", patched, "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.Path("out.wav");
    if (c.before) dir.Write("out.wav", *c.before);
    std::string error;
    {
      auto file = host::OutputFile::Open("--wav", path, error, true);
      ASSERT_NE(file, nullptr) << error;
      c.run(*file);
    }
    EXPECT_EQ(fs::exists(path), c.after.has_value());
    if (c.after) {
      EXPECT_EQ(dir.Read("out.wav"), *c.after);
    }
  }
}

// Only the file that was made goes: not one put at its path since.
TEST(OutputFile, ARefusedRunLeavesAFileThatTookItsPlace) {
  TempDir dir;
  const std::string path = dir.Path("out.jsonl");
  std::string error;
  auto file = host::OutputFile::Open("--trace", path, error);
  ASSERT_NE(file, nullptr) << error;
  fs::rename(path, dir.Path("moved.jsonl"));
  dir.Write("out.jsonl", "another's");
  file.reset();
  EXPECT_EQ(dir.Read("out.jsonl"), "another's");
  EXPECT_TRUE(fs::exists(dir.Path("moved.jsonl"))) << "moved away, it is no longer at the path";
}

}  // namespace
