/*
 * Turns key script text into timed codes and an event back into a line of text. The parser takes
 * one line at a time, cuts its comment, splits it into words, and checks both words and the order
 * of times before it appends an event.
 */
#include "host/key_script.h"

#include <cstdio>

#include "host/options.h"

namespace host {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    // Blanks at the end of a line leave j at i, and so make no empty word.
    if (j > i) words.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

}  // namespace

// Events are appended to what the vector holds, and those read before a faulty line stay in it.
bool ParseKeyScript(std::string_view text, std::vector<KeyEvent>& events, std::string& error) {
  std::size_t lineNo = 0;
  std::size_t pos = 0;
  platform::Micros last = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // For a last line without a newline this passes the text's size, which ends the loop.
    pos = end + 1;
    ++lineNo;
    // Lines may end in CR LF; a CR left on would become part of the code's word.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    const auto words = Words(line);
    if (words.empty()) continue;
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(lineNo) + ": " + what;
      return false;
    };
    if (words.size() != 2) return fail("expected 'MS CODE', got '" + std::string(line) + "'");
    platform::Micros at = 0;
    if (!ParseMillis(words[0], at)) return fail("bad time '" + words[0] + "' (milliseconds)");
    const std::string& code = words[1];
    if (code.size() != 2 || HexDigit(code[0]) < 0 || HexDigit(code[1]) < 0) {
      return fail("bad code '" + code + "' (two hex digits)");
    }
    // Equal times pass, so several codes can share one moment.
    if (at < last) return fail("time " + words[0] + " is earlier than the line before");
    last = at;
    // The first digit is the high one: "1C" gives 1 * 16 + 12 = 28.
    events.push_back({at, static_cast<std::uint8_t>(HexDigit(code[0]) * 16 + HexDigit(code[1]))});
  }
  return true;
}

std::string FormatKeyEvent(const KeyEvent& event) {
  char line[48];
  // The fraction is padded to three digits, or 5 microseconds would read as 0.5 ms: 1234567 with
  // code 0x1C gives "1234.567 1C".
  std::snprintf(line, sizeof line, "%llu.%03llu %02X\n",
                static_cast<unsigned long long>(event.at / 1000),
                static_cast<unsigned long long>(event.at % 1000), event.code);
  return line;
}

}  // namespace host
