#pragma once

#include <string>

namespace host {

// The man page's and the README's sections that the options table, the keys table and the exit
// status table make, so that neither says other than --help. A section lies between two marks of
// its own, in the format's comments:
//   <!-- options: made by make docs from the options table -->   ...   <!-- end of options -->
//   .\" options: made by make docs from the options table          ...   .\" end of options
// and likewise "keys" for the keys table and "statuses" for the exit status table. The web page
// (HTML, marked as Markdown is) has the keys table's rows of the keys it has touch keys for: the
// game's own.
enum class DocFormat { kMan, kMarkdown, kHtml };

// The format of a file by its name: Markdown for ".md", HTML for ".html", a man page otherwise.
DocFormat DocFormatFor(const std::string& path);

// The options and the exit statuses are Markdown or man only: the page has neither.
std::string OptionsSection(DocFormat format);
std::string KeysSection(DocFormat format);
std::string StatusesSection(DocFormat format);

// `text` with every section between its marks made anew. False and a one-line reason when a
// mark names no table, a section is not ended, or there is none at all.
bool RemakeSections(const std::string& text, DocFormat format, std::string& remade,
                    std::string& error);

}  // namespace host
