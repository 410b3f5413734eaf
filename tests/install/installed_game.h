#pragma once

// What an installed game does, however it was installed: into a DESTDIR by CMake's install
// rules, or from the Debian packages' files.

#include <filesystem>
#include <string>
#include <vector>

#include "tools/png_io.h"

namespace install_test {

// A screenshot of a headless run of `exe` in `cwd`, once the colours have faded in and the ball
// moves.
tools::RgbaImage Shot(const std::string& exe, const std::filesystem::path& cwd,
                      std::vector<std::string> extra = {});

// The game without its encoders: it plays the default pictures from an empty folder and records
// a GIF, and a recording of MP4 is refused before the run, naming the package that holds the
// encoders and the place where `module` was looked for.
void ExpectGameWithoutEncoders(const std::string& exe, const std::filesystem::path& module);

// The game with its encoders records an MP4.
void ExpectRecordsMp4(const std::string& exe);

}  // namespace install_test
