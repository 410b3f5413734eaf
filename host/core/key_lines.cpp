/*
 * Reads key scripts into events timed in whole microseconds and writes events back in the same
 * form. ParseKeyScript draws lines from ScriptLines, cuts off comments and hands each line to
 * ParseKeyLine with the time of the event before it, which is how the order is checked over the
 * whole script. Lines and words are views into the caller's text, which must outlive them. When a
 * line fails, the events of the lines before it are already in the output.
 */
#include "host/core/key_lines.h"

#include <cstdio>

#include "host/core/printable.h"

namespace host {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ParseMillis(std::string_view text, platform::Micros& micros) {
  const auto dot = text.find('.');
  // Without a dot, find gives npos and substr takes the whole text.
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  // "12." is refused here and ".5" by the next test: digits are needed on both sides of a dot.
  if (dot != std::string_view::npos && fraction.empty()) return false;
  // 19 digits reach at most 9999999999999999999, below 2^64, so ms cannot overflow in the loop.
  // Leading zeros count towards the 19.
  if (whole.empty() || whole.size() > 19) return false;
  std::uint64_t ms = 0;
  for (const char c : whole) {
    if (!IsDigit(c)) return false;
    ms = ms * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Keeps ms * 1000 from overflowing further down.
  if (ms > kLatestMoment / 1000) return false;
  // Every digit is checked, though only the first four affect the result.
  for (const char c : fraction) {
    if (!IsDigit(c)) return false;
  }
  // Finer than a microsecond rounds to the nearest.
  std::uint64_t us = 0;
  // Missing digits count as zeros: "12.5" gives 500 microseconds.
  for (std::size_t i = 0; i < 3; ++i) {
    us = us * 10 + (i < fraction.size() ? static_cast<std::uint64_t>(fraction[i] - '0') : 0);
  }
  // "12.3456" gives 345, then 346. "0.9995" gives 1000, which carries into the next millisecond in
  // the sum below.
  if (fraction.size() > 3 && fraction[3] >= '5') ++us;
  // The whole range of the clock and no further, so that every moment written as milliseconds
  // (a recording's times) reads back as itself.
  if (ms * 1000 > kLatestMoment - us) return false;
  micros = ms * 1000 + us;
  return true;
}

// The mark's length is remembered so that Offset still counts from the start of the text handed
// in.
ScriptLines::ScriptLines(std::string_view text) : text_(text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    skipped_ = kByteOrderMark.size();
    text_.remove_prefix(skipped_);
  }
}

bool ScriptLines::Next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;
  std::size_t end = text_.find('\n', pos_);
  if (end == std::string_view::npos) end = text_.size();
  line = text_.substr(pos_, end - pos_);
  offset_ = skipped_ + pos_;
  // Steps over the line feed. After a last line without one, pos_ is one past the size, hence the
  // >= above; a line feed at the very end gives no extra empty line.
  pos_ = end + 1;
  ++number_;
  // Files that went through more than one conversion to DOS line ends carry "\r\r\n".
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

// Runs of blanks, also at either end, give no empty words.
std::vector<std::string_view> LineWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

bool ParseKeyLine(std::string_view line, platform::Micros last, KeyEvent& event,
                  std::string& error) {
  const auto words = LineWords(line);
  if (words.size() != 2) {
    error = "expected 'MS CODE', got '" + Printable(line) + "'";
    return false;
  }
  platform::Micros at = 0;
  if (!ParseMillis(words[0], at)) {
    error = "bad time '" + Printable(words[0]) + "' (milliseconds)";
    return false;
  }
  const std::string_view code = words[1];
  if (code.size() != 2 || HexDigit(code[0]) < 0 || HexDigit(code[1]) < 0) {
    error = "bad code '" + Printable(code) + "' (two hex digits)";
    return false;
  }
  // Equal times pass, so several codes may share a moment.
  if (at < last) {
    error = "time " + std::string(words[0]) + " is earlier than the line before";
    return false;
  }
  // "1F" gives 1 * 16 + 15 = 31.
  event = {at, static_cast<std::uint8_t>(HexDigit(code[0]) * 16 + HexDigit(code[1]))};
  return true;
}

bool ParseKeyScript(std::string_view text, std::vector<KeyEvent>& events, std::string& error) {
  ScriptLines lines(text);
  std::string_view line;
  platform::Micros last = 0;
  while (lines.Next(line)) {
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(lines.Number()) + ": " + what;
      return false;
    };
    // Tested before the comment is cut off, so a long comment counts too.
    if (line.size() > kMaxKeyLineBytes) {
      return fail("longer than " + std::to_string(kMaxKeyLineBytes) + " bytes");
    }
    const auto hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    if (LineWords(line).empty()) continue;
    KeyEvent event{};
    std::string what;
    if (!ParseKeyLine(line, last, event, what)) return fail(what);
    last = event.at;
    events.push_back(event);
  }
  return true;
}

std::string FormatMillis(platform::Micros at) {
  char text[32];
  // The zeros matter: 5 microseconds must read "0.005", not "0.5".
  std::snprintf(text, sizeof text, "%llu.%03llu", static_cast<unsigned long long>(at / 1000),
                static_cast<unsigned long long>(at % 1000));
  return text;
}

std::string FormatKeyEvent(const KeyEvent& event) {
  char code[8];
  std::snprintf(code, sizeof code, " %02X\n", event.code);
  return FormatMillis(event.at) + code;
}

}  // namespace host
