/*
 * Runs the whole program on a simulated machine with an empty in-memory file system, and checks
 * the status that comes back when the program ends by itself and when the power goes off under it.
 */
#include "host/core/run_program.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/file_system.h"
#include "platform/machine.h"

namespace {

struct Console : platform::MachineListener {
  std::string text;
  void OnConsole(platform::Micros, std::string_view t) override { text += t; }
};

TEST(RunProgram, GivesTheProgramsExitCode) {
  struct Case {
    const char* what;
    std::uint32_t heapBytes;
    int status;
    const char* console;
  };
  for (const Case c :
       {Case{"no pictures", 524288, 1, "ERROR: File not found - 6picts.pcx\r\n\r\n"},
        Case{"too little memory", 80383, 203, "Runtime error 203 at 0000:0010.\r\n"}}) {
    platform::MemoryFileSystem files;
    // Only the heap differs between the cases: with 524288 bytes the run gets as far as its
    // missing picture, with 80383 it ends in error 203.
    platform::Machine m({.heapBytes = c.heapBytes, .files = &files});
    Console console;
    m.AddListener(&console);
    EXPECT_EQ(host::RunProgram(m), c.status) << c.what;
    EXPECT_EQ(console.text, c.console) << c.what;
  }
}

TEST(RunProgram, GivesTheStatusOfASwitchOff) {
  platform::MemoryFileSystem files;
  platform::Machine m({.files = &files});
  // In the first fade, before the program looks for its pictures.
  m.PowerOffAt(300000, 77);
  EXPECT_EQ(host::RunProgram(m), 77);
  EXPECT_EQ(m.Now(), 300000u);
}

}  // namespace
