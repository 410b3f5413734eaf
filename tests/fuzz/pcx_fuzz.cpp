// libFuzzer target over both loader operations: the input is the picture file. Every end of
// the program inside a call is a normal outcome; anything the sanitizers see, or a hang, is not.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pcx/pcx.h"
#include "platform/machine.h"

namespace {

constexpr const char* kName = "FUZZ.PCX";

// The header's XMin and YMin, which the loader ignores, choose where the picture is drawn, so
// that placements off the screen and the 64 KiB wrap are explored as well.
std::int16_t Word(const std::uint8_t* data, std::size_t size, std::size_t at) {
  if (at + 1 >= size) return 0;
  return static_cast<std::int16_t>(data[at] | data[at + 1] << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::MemoryFileSystem files;
  files.Put(kName, std::vector<std::uint8_t>(data, data + size));
  // The loader takes no memory from the heap.
  platform::Machine machine({.heapBytes = 0, .files = &files});
  platform::MachineScope scope(machine);

  platform::Palette palette{};
  try {
    pcx::LoadPcxPalette(kName, true, palette);
  } catch (const platform::ProgramEnd&) {
  }
  try {
    pcx::DrawPcx(kName, Word(data, size, 4), Word(data, size, 6));
  } catch (const platform::ProgramEnd&) {
  }
  return 0;
}
