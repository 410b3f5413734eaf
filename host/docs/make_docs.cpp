// make docs: writes the sections of the README and the man page that the options, keys and exit
// status tables make (host/session/option_docs.h); with --check, only says which file is behind.
// Usage: make_docs [--check] FILE...

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/session/option_docs.h"
#include "host/session/report.h"

namespace {

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  text = bytes.str();
  // Only `in` is asked: an empty file sets the fail bit on `bytes`, and still counts as read, with
  // empty text.
  return static_cast<bool>(in);
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes what is still buffered, so a write that fails this late shows in the state
  // returned below.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files(argv + 1, argv + argc);
  // The flag counts only as the first argument; anywhere later it is taken for a file's path.
  const bool check = !files.empty() && files.front() == "--check";
  if (check) files.erase(files.begin());
  if (files.empty()) {
    std::fputs("usage: make_docs [--check] FILE...\n", stderr);
    return 2;
  }
  int status = 0;
  for (const std::string& path : files) {
    std::string text, remade, error;
    if (!ReadFile(path, text)) {
      std::cerr << "make_docs: cannot read " << host::Printable(path) << "\n";
      return 2;
    }
    if (!host::RemakeSections(text, host::DocFormatFor(path), remade, error)) {
      std::cerr << "make_docs: " << host::Printable(path) << ": " << error << "\n";
      // A fault ends the run at once with 2, and files earlier in the list stay rewritten.
      return 2;
    }
    // A file that is up to date is not opened for writing, so its modification time stays.
    if (remade == text) continue;
    if (check) {
      std::cerr << "make_docs: " << host::Printable(path)
                << " does not say what the options, keys and exit status tables say; run make docs\n";
      // The loop goes on, so that one --check run names each file that is behind; 1 tells this
      // from the 2 of a fault.
      status = 1;
    } else if (!WriteFile(path, remade)) {
      std::cerr << "make_docs: cannot write " << host::Printable(path) << "\n";
      return 2;
    } else {
      std::cout << "make_docs: wrote " << host::Printable(path) << "\n";
    }
  }
  return status;
}
