#include "host/session/option_docs.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/player_keys.h"
#include "host/session/exit_statuses.h"
#include "host/session/options.h"

namespace host {

namespace {

// Characters that a man page spells by name, so that groff needs no input encoding.
constexpr std::pair<std::string_view, std::string_view> kManNames[] = {
    {"×", "\\(mu"}, {"…", "\\&..."}, {"◀", "\\(<-"}, {"▶", "\\(->"}, {"µ", "\\(*m"},
};

// Text with `code` marks as man source: code in bold, hyphens as minus signs, and one sentence
// a line, as man pages are written. A line that would start with a control character is kept
// text.
std::string ManText(std::string_view text) {
  std::string out;
  bool bold = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    bool named = false;
    for (const auto& [character, name] : kManNames) {
      if (text.substr(i, character.size()) == character) {
        out += name;
        i += character.size() - 1;
        named = true;
        break;
      }
    }
    if (named) continue;
    if (c == '`') {
      out += bold ? "\\fR" : "\\fB";
      bold = !bold;
    } else if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (c == ' ' && i > 0 && text[i - 1] == '.' && i + 1 < text.size() &&
               std::isupper(static_cast<unsigned char>(text[i + 1]))) {
      out += '\n';
    } else {
      if ((c == '.' || c == '\'') && (out.empty() || out.back() == '\n')) out += "\\&";
      out += c;
    }
  }
  return out;
}

// Text as HTML, its markup characters escaped.
std::string HtmlText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// A touch key's cell: its label bold, as on the key, and what follows it in brackets plain.
std::string HtmlTouch(std::string_view touch) {
  const std::size_t more = touch.find(" (");
  if (more == std::string_view::npos) return "<b>" + HtmlText(touch) + "</b>";
  return "<b>" + HtmlText(touch.substr(0, more)) + "</b>" + HtmlText(touch.substr(more));
}

// A keyboard cell: each key's name as a key, as "<kbd>Left Shift</kbd>, the left arrow or
// <kbd>A</kbd> (held)"; a name that starts with "the" says where a key is, and what follows in
// brackets is plain.
std::string HtmlKeys(std::string_view keys) {
  const std::size_t more = std::min(keys.find(" ("), keys.size());
  const std::string_view names = keys.substr(0, more);
  std::string out;
  std::size_t at = 0;
  while (at < names.size()) {
    std::size_t end = names.size(), next = names.size();
    for (const std::string_view separator : {", ", " or "}) {
      const std::size_t found = names.find(separator, at);
      if (found < end) {
        end = found;
        next = found + separator.size();
      }
    }
    const std::string_view name = names.substr(at, end - at);
    out += name.substr(0, 4) == "the " ? HtmlText(name) : "<kbd>" + HtmlText(name) + "</kbd>";
    out += HtmlText(names.substr(end, next - end));
    at = next;
  }
  return out + HtmlText(keys.substr(more));
}

// Text as a cell of a Markdown table.
std::string MarkdownCell(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

std::string Sentence(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text + ".";
}

// What the man page and the README say of an option: its help with its range and default, then
// what more there is.
std::string OptionText(const OptionRow& row) {
  const std::string limits = OptionLimits(row);
  std::string text = Sentence(row.help + (limits.empty() ? "" : " " + limits));
  if (!row.details.empty()) text += " " + row.details;
  if (row.repeatable) text += " May be given more than once.";
  return text;
}

// An option's name as a man page's tag: the option in bold, its value in italics.
std::string ManTag(const OptionRow& row) {
  std::string tag = row.value.empty()
                        ? ".B " + ManText(row.name)
                        : ".BI " + ManText(row.name) + " \" " + ManText(row.value) + "\"";
  if (!row.alias.empty()) tag = ".BR " + ManText(row.name) + " \", \" " + ManText(row.alias);
  return tag;
}

std::string KeyText(const PlayerKey& key) {
  std::string text = key.action;
  if (*key.more != '\0') text += std::string(" ") + key.more;
  return text;
}

struct Mark {
  std::string begin;  // before the section's name
  std::string end;    // after "end of " and the name
};

Mark MarkOf(DocFormat format) {
  return format == DocFormat::kMan ? Mark{".\\\" ", ""} : Mark{"<!-- ", " -->"};
}

constexpr std::string_view kMadeBy = ": made by make docs from the ";

}  // namespace

DocFormat DocFormatFor(const std::string& path) {
  const auto endsWith = [&](const std::string& end) {
    return path.size() >= end.size() &&
           path.compare(path.size() - end.size(), end.size(), end) == 0;
  };
  if (endsWith(".md")) return DocFormat::kMarkdown;
  if (endsWith(".html")) return DocFormat::kHtml;
  return DocFormat::kMan;
}

std::string OptionsSection(DocFormat format) {
  std::string out;
  if (format == DocFormat::kMarkdown) {
    out = "| option | meaning |\n|---|---|\n";
    for (const OptionRow& row : OptionTable()) {
      std::string synopsis = "`" + row.name + (row.value.empty() ? "" : " " + row.value) + "`";
      if (!row.alias.empty()) synopsis += ", `" + row.alias + "`";
      out += "| " + MarkdownCell(synopsis) + " | " + MarkdownCell(OptionText(row)) + " |\n";
    }
    return out;
  }
  for (const OptionRow& row : OptionTable()) {
    out += ".TP\n" + ManTag(row) + "\n" + ManText(OptionText(row)) + "\n";
  }
  return out;
}

std::string KeysSection(DocFormat format) {
  std::string out;
  if (format == DocFormat::kHtml) {
    // Rows of a table in the page's <tbody>, as the page indents them.
    for (const PlayerKey& key : kPlayerKeys) {
      if (*key.touch == '\0') continue;
      out += "          <tr><td data-label=\"keyboard\">" + HtmlKeys(key.keyboard) + "</td>\n" +
             "            <td data-label=\"touch\">" + HtmlTouch(key.touch) + "</td>\n" +
             "            <td data-label=\"gamepad\">" + HtmlText(key.pad) + "</td>\n" +
             "            <td>" + HtmlText(KeyText(key)) + "</td></tr>\n";
    }
    return out;
  }
  if (format == DocFormat::kMarkdown) {
    out =
        "| key | touch (the web page) | gamepad (the web page and the window) | what it does |\n"
        "|---|---|---|---|\n";
    for (const PlayerKey& key : kPlayerKeys) {
      out += "| " + MarkdownCell(key.keyboard) + " | " + MarkdownCell(key.touch) + " | " +
             MarkdownCell(key.pad) + " | " + MarkdownCell(KeyText(key)) + " |\n";
    }
    return out;
  }
  for (const PlayerKey& key : kPlayerKeys) {
    std::string text = Sentence(KeyText(key));
    std::string others;
    if (*key.touch != '\0') others = std::string("on the page's touch screen: ") + key.touch;
    if (*key.pad != '\0') {
      others += (others.empty() ? "" : "; ") + std::string("on a gamepad: ") + key.pad;
    }
    if (!others.empty()) text += " " + Sentence(others);
    out += ".TP\n.B " + ManText(key.keyboard) + "\n" + ManText(text) + "\n";
  }
  return out;
}

std::string StatusesSection(DocFormat format) {
  std::string out;
  for (const ExitStatusRow& row : ExitStatusTable()) {
    std::string text = Sentence(row.help);
    if (!row.details.empty()) text += " " + row.details;
    if (format == DocFormat::kMarkdown) {
      out += "| " + MarkdownCell(row.status) + " | " + MarkdownCell(text) + " |\n";
    } else {
      out += ".TP\n.B " + ManText(row.status) + "\n" + ManText(text) + "\n";
    }
  }
  return format == DocFormat::kMarkdown ? "| exit status | when |\n|---|---|\n" + out : out;
}

bool RemakeSections(const std::string& text, DocFormat format, std::string& remade,
                    std::string& error) {
  const Mark mark = MarkOf(format);
  std::string out;
  std::size_t at = 0;
  int sections = 0;
  while (true) {
    const std::size_t made = text.find(kMadeBy, at);
    if (made == std::string::npos) break;
    const std::size_t lineStart = text.rfind('\n', made) + 1;  // npos + 1 is the text's start
    const std::size_t lineEnd = text.find('\n', made);
    if (text.compare(lineStart, mark.begin.size(), mark.begin) != 0 ||
        lineEnd == std::string::npos) {
      error = "a mark of a made section that is not a comment of its own line";
      return false;
    }
    const std::string name =
        text.substr(lineStart + mark.begin.size(), made - lineStart - mark.begin.size());
    std::string section;
    if (format == DocFormat::kHtml && name != "keys") {
      error = "the page has no " + name + " section";
      return false;
    }
    if (name == "options") {
      section = OptionsSection(format);
    } else if (name == "keys") {
      section = KeysSection(format);
    } else if (name == "statuses") {
      section = StatusesSection(format);
    } else {
      error = "no table is named '" + name + "'";
      return false;
    }
    const std::string endMark = mark.begin + "end of " + name + mark.end + "\n";
    const std::size_t end = text.find(endMark, lineEnd + 1);
    if (end == std::string::npos || (end > 0 && text[end - 1] != '\n')) {
      error = "the " + name + " section has no end mark";
      return false;
    }
    out += text.substr(at, lineEnd + 1 - at) + section + endMark;
    at = end + endMark.size();
    ++sections;
  }
  if (sections == 0) {
    error = "no section made by make docs";
    return false;
  }
  remade = out + text.substr(at);
  return true;
}

}  // namespace host
