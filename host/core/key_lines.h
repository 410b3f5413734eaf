#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace host {

struct KeyEvent {
  platform::Micros at;
  std::uint8_t code;
};

// Past this a line of a key script is taken for something else.
inline constexpr std::size_t kMaxKeyLineBytes = 4096;

// The last moment of the virtual clock, 2^64 - 1 µs: 18446744073709551.615 ms.
inline constexpr platform::Micros kLatestMoment = std::numeric_limits<platform::Micros>::max();

// Milliseconds with an optional fraction, as in "1500" or "12.5", to whole microseconds, the
// nearest one; at most kLatestMoment.
bool ParseMillis(std::string_view text, platform::Micros& micros);

// Lines of "MS CODE": from MS milliseconds (a fraction allowed) port 60h holds CODE, two hex
// digits. Blank lines and '#' comments are allowed; times must not decrease, and go up to the
// clock's last moment, 18446744073709551.615 ms, which FormatKeyEvent writes as it reads. A UTF-8
// byte-order mark at the start is skipped, and carriage returns before a line feed are part of the
// line end. On a fault gives false and "line N: what is wrong" in `error`.
bool ParseKeyScript(std::string_view text, std::vector<KeyEvent>& events, std::string& error);

// One line of the same format, so that a recording replays exactly.
std::string FormatKeyEvent(const KeyEvent& event);

// A moment as the key lines write it: whole milliseconds and three decimals, "1500.250".
std::string FormatMillis(platform::Micros at);

// The lines of a key script one at a time, as ParseKeyScript cuts them: without the byte-order
// mark, the line end and any carriage returns before it.
class ScriptLines {
 public:
  explicit ScriptLines(std::string_view text);
  // The next line, or false at the end of the text.
  bool Next(std::string_view& line);
  std::size_t Number() const { return number_; }
  // Where the line given last begins in the text that was handed in.
  std::size_t Offset() const { return offset_; }

 private:
  std::string_view text_;
  std::size_t skipped_ = 0;
  std::size_t pos_ = 0;
  std::size_t offset_ = 0;
  std::size_t number_ = 0;
};

// The words of a line, split at spaces and tabs.
std::vector<std::string_view> LineWords(std::string_view line);

// One key line "MS CODE" (its comment cut off, not blank) as an event at `last` or later; on a
// fault gives false and what is wrong, without the line's number.
bool ParseKeyLine(std::string_view line, platform::Micros last, KeyEvent& event,
                  std::string& error);

}  // namespace host
