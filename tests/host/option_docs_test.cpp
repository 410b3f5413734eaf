/*
 * Checks the sections of the documents that are made from the tables of options, keys and
 * statuses. RemakeSections looks for pairs of begin and end marks, puts the fresh text of the
 * named table between them and leaves the rest alone; marks it cannot follow give false and an
 * error. The section functions supply that text for Markdown, man pages or the web page, and the
 * tests hold each format to its own rules of escaping and layout. DocFormatFor picks the format
 * from a file's name.
 */
#include "host/session/option_docs.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/core/player_keys.h"

namespace {

using host::DocFormat;

// Splits at line feeds and drops them; a line feed at the very end adds no empty last line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(OptionDocs, RemakesEachSectionAndKeepsEverythingAround) {
  struct Case {
    DocFormat format;
    // The marks in the form each format has for a comment, with NAME where the table's name goes.
    std::string begin, end;
  };
  for (const Case& c :
       {Case{DocFormat::kMarkdown, "<!-- NAME: made by make docs from the NAME table -->\n",
             "<!-- end of NAME -->\n"},
        Case{DocFormat::kMan, ".\\\" NAME: made by make docs from the NAME table\n",
             ".\\\" end of NAME\n"}}) {
    auto mark = [](std::string text, const std::string& name) {
      // Each search starts from the beginning again, which ends only because the names put in,
      // such as options, do not contain NAME themselves.
      for (std::size_t at; (at = text.find("NAME")) != std::string::npos;) {
        text.replace(at, 4, name);
      }
      return text;
    };
    // Three sections in different states: options and statuses hold old rows that must go, keys is
    // empty and must be filled. The text between them, and a last line without a line end, must
    // come through unchanged.
    const std::string text = "before\n" + mark(c.begin, "options") + "stale\nrows\n" +
                             mark(c.end, "options") + "between\n" + mark(c.begin, "keys") +
                             mark(c.end, "keys") + mark(c.begin, "statuses") + "stale\n" +
                             mark(c.end, "statuses") + "after, no line end";
    std::string remade, error;
    ASSERT_TRUE(host::RemakeSections(text, c.format, remade, error)) << error;
    EXPECT_EQ(remade, "before\n" + mark(c.begin, "options") + host::OptionsSection(c.format) +
                          mark(c.end, "options") + "between\n" + mark(c.begin, "keys") +
                          host::KeysSection(c.format) + mark(c.end, "keys") +
                          mark(c.begin, "statuses") + host::StatusesSection(c.format) +
                          mark(c.end, "statuses") + "after, no line end");
    // Made again, it stays as it is.
    std::string again;
    // Feeds the result back in: the marks must survive the first pass, and the new text must
    // replace the old, not be added to it.
    ASSERT_TRUE(host::RemakeSections(remade, c.format, again, error)) << error;
    EXPECT_EQ(again, remade);
  }
}

TEST(OptionDocs, RefusesMarksItCannotFollow) {
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  };
  // The marks are matched by table: an end mark for options does not close the keys section. A
  // begin mark after other text on its line is an error, not something to pass over, so a
  // misplaced mark cannot leave a section stale unnoticed.
  for (const Case& c : {
           Case{"no section", "just text\n", "no section made by make docs"},
           Case{"no end", "<!-- options: made by make docs from the options table -->\nrows\n",
                "the options section has no end mark"},
           Case{"another section's end",
                "<!-- keys: made by make docs from the keys table -->\n<!-- end of options -->\n",
                "the keys section has no end mark"},
           Case{"an unknown table",
                "<!-- colours: made by make docs from the colours table -->\n"
                "<!-- end of colours -->\n",
                "no table is named 'colours'"},
           Case{"a mark inside a line",
                "see <!-- options: made by make docs from the options table -->\n",
                "a mark of a made section that is not a comment of its own line"},
       }) {
    std::string remade, error;
    EXPECT_FALSE(host::RemakeSections(c.text, DocFormat::kMarkdown, remade, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

// groff takes a line that starts with '.' or '\'' for a request, and '-' for a hyphen, where an
// option wants a minus sign; the sections must also need no input encoding.
TEST(OptionDocs, ManSectionsAreRequestsAndPlainTextOnly) {
  for (const std::string& section :
       {host::OptionsSection(DocFormat::kMan), host::KeysSection(DocFormat::kMan),
        host::StatusesSection(DocFormat::kMan)}) {
    for (const std::string& line : Lines(section)) {
      // The macros a section may use. Any other line must be plain text, so a different request
      // fails on its leading dot below.
      if (line == ".TP" || line.rfind(".B ", 0) == 0 || line.rfind(".BI ", 0) == 0 ||
          line.rfind(".BR ", 0) == 0) {
        continue;
      }
      // On an empty line, line[0] is the terminating null character, so this read is valid and the
      // check passes.
      EXPECT_NE(line[0], '.') << line;
      EXPECT_NE(line[0], '\'') << line;
      for (std::size_t i = 0; i < line.size(); ++i) {
        EXPECT_LT(static_cast<unsigned char>(line[i]), 0x80) << line;
        // A character named by its two letters, as \(<- for an arrow.
        if (line.compare(i, 2, "\\(") == 0) {
          // With the loop's own step this moves four characters on, past the whole of \(<-, so
          // that the '-' in the name is not taken for a bare hyphen.
          i += 3;
          continue;
        }
        if (line[i] == '-') {
          // A minus sign is written \-, so the character before must be a backslash; the test of i
          // keeps a '-' at the start of a line from reading before it.
          EXPECT_TRUE(i > 0 && line[i - 1] == '\\') << line;
        }
      }
    }
  }
}

// Every row of a Markdown table has its columns' bars and no more: a '|' in a cell is escaped.
TEST(OptionDocs, MarkdownRowsHaveTheirColumnsOnly) {
  struct Case {
    std::string section;
    int bars;
  };
  // A row has one bar more than it has columns: 3 for two columns, 5 for four. The heading and the
  // line under it are held to the same count.
  for (const Case& c : {Case{host::OptionsSection(DocFormat::kMarkdown), 3},
                        Case{host::KeysSection(DocFormat::kMarkdown), 5},
                        Case{host::StatusesSection(DocFormat::kMarkdown), 3}}) {
    for (const std::string& line : Lines(c.section)) {
      int bars = 0;
      for (std::size_t i = 0; i < line.size(); ++i)
        bars += line[i] == '|' && (i == 0 || line[i - 1] != '\\');
      EXPECT_EQ(bars, c.bars) << line;
    }
  }
}

TEST(OptionDocs, EachFileHasTheFormatOfItsName) {
  struct Case {
    const char* path;
    DocFormat format;
  };
  // The last name has no dot, so its md is not an extension and it gets the man format.
  for (const Case& c :
       {Case{"README.md", DocFormat::kMarkdown}, Case{"host/web/index.html", DocFormat::kHtml},
        Case{"dist/bounce.6.in", DocFormat::kMan}, Case{"md", DocFormat::kMan}}) {
    EXPECT_EQ(host::DocFormatFor(c.path), c.format) << c.path;
  }
}

// The page shows the game's own keys, those it has touch keys for, and none of the window's.
TEST(OptionDocs, ThePageHasARowForEachKeyWithATouchKeyAndNoOtherTable) {
  std::vector<std::string> touches;
  for (const host::PlayerKey& key : host::kPlayerKeys) {
    // An empty touch text marks a key without a touch key, which gets no row on the page.
    if (*key.touch != '\0') touches.push_back(key.touch);
  }
  ASSERT_FALSE(touches.empty());
  const std::string rows = host::KeysSection(DocFormat::kHtml);
  std::size_t count = 0;
  // The step past each match is needed, or find would give the same row again without end.
  for (std::size_t at = 0; (at = rows.find("<tr>", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, touches.size()) << rows;
  EXPECT_EQ(rows.find("F12"), std::string::npos) << "a key of the window's on the page";
  // Each key's name a key, but a name that says where a key is.
  EXPECT_NE(rows.find("<kbd>Left Shift</kbd>, the left arrow or <kbd>A</kbd> (held)</td>"),
            std::string::npos)
      << rows;
  EXPECT_NE(rows.find("\"keyboard\"><kbd>Esc</kbd></td>"), std::string::npos) << rows;
  // A touch key's label bold, as on the key, what follows it in brackets plain.
  EXPECT_NE(rows.find("<td data-label=\"touch\"><b>Esc</b></td>"), std::string::npos) << rows;
  EXPECT_NE(rows.find("</b> (held)</td>"), std::string::npos) << rows;
  // The marks themselves are well formed here, so the refusal comes from the format: the page
  // takes the keys section but neither of these tables.
  for (const char* table : {"options", "statuses"}) {
    const std::string text = std::string("<!-- ") + table + ": made by make docs from the " +
                             table + " table -->\n<!-- end of " + table + " -->\n";
    std::string remade, error;
    EXPECT_FALSE(host::RemakeSections(text, DocFormat::kHtml, remade, error)) << table;
    EXPECT_EQ(error, std::string("the page has no ") + table + " section");
  }
}

}  // namespace
