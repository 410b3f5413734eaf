// libFuzzer target over the key-script parser: the input is the script. A refusal is a normal
// outcome when it says which line and stays one line; a script that is taken must replay: what
// FormatKeyEvent writes for its events reads back as the same events. Anything else, or what
// the sanitizers see, is a fault.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/session/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<host::KeyEvent> events;
  std::string error;
  if (!host::ParseKeyScript(text, events, error)) {
    if (error.rfind("line ", 0) != 0 || error.find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  std::string written;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i > 0 && events[i].at < events[i - 1].at) __builtin_trap();
    written += host::FormatKeyEvent(events[i]);
  }
  std::vector<host::KeyEvent> again;
  if (!host::ParseKeyScript(written, again, error) || again.size() != events.size()) {
    __builtin_trap();
  }
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (again[i].at != events[i].at || again[i].code != events[i].code) __builtin_trap();
  }
  return 0;
}
