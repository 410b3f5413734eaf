#pragma once

// Pieces of the tests that run the game itself: its default pictures, and a stop from the pacer.

#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos/file_system.h"
#include "platform/machine.h"

// The build's default pictures (BOUNCE_DATA_DIR), as the game reads them; a picture that is not
// there is left out, which the game then reports.
inline platform::MemoryFileSystem DefaultPictures() {
  platform::MemoryFileSystem files;
  for (const char* name : {"6picts.pcx", "6pozadie.pcx"}) {
    std::ifstream in(std::string(BOUNCE_DATA_DIR) + "/" + name, std::ios::binary);
    if (in) files.Put(name, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  }
  return files;
}

// Stops the run from its pacer after everything of a moment, as a front end's Share of the run
// so far does. Set it with an interval that lands on the moment.
class StopAt : public platform::Pacer {
 public:
  explicit StopAt(platform::Micros at) : at_(at) {}
  void Pace(platform::Micros t, platform::Machine&) override {
    if (t >= at_) throw platform::PowerOff{0};
  }

 private:
  platform::Micros at_;
};
