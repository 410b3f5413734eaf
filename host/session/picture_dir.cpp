/*
 * Finds the folder that holds the game's pictures and words the message for when none does. One
 * directory scan serves both the search and the later note, and either of the two file names is
 * enough for it. The search tries the current directory, then folders derived from the
 * executable's path, and stops at the first hit.
 */
#include "host/session/picture_dir.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "host/session/report.h"

#ifndef BOUNCE_DATA_FROM_BIN
#define BOUNCE_DATA_FROM_BIN "../share/bounce"
#endif

namespace host {
namespace fs = std::filesystem;

namespace {

// Names of different lengths are unequal, as both ranges are bounded. The casts matter because
// tolower is undefined for a negative char.
bool SameNameAnyCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

bool HoldsAPicture(const fs::path& dir) {
  std::error_code error;
  // A folder that is absent or cannot be read ends the loop through the error code, without a
  // throw, and counts as holding no picture.
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    if (IsPictureName(it->path().filename().string())) return true;
  }
  return false;
}

}  // namespace

bool IsPictureName(const std::string& name) {
  return SameNameAnyCase(name, "6picts.pcx") || SameNameAnyCase(name, "6pozadie.pcx");
}

PictureDir FindPictureDir(const fs::path& cwd, const fs::path& executable) {
  if (HoldsAPicture(cwd)) return {".", ""};
  std::vector<fs::path> installed;
  if (!executable.empty()) {
    const fs::path bin = executable.parent_path();
    // With the default, /usr/bin gives /usr/share/bounce. The path is tidied as text only, so
    // symbolic links are not followed.
    installed.push_back((bin / BOUNCE_DATA_FROM_BIN).lexically_normal());
    // A build tree: the executable in host/, the pictures that the build drew in data/.
    std::error_code error;
    if (fs::exists(bin.parent_path() / "CMakeCache.txt", error)) {
      installed.push_back(bin.parent_path() / "data");
    }
  }
  for (const fs::path& dir : installed) {
    if (HoldsAPicture(dir)) return {dir, ""};
  }
  std::string hint =
      "no pictures (6picts.pcx, 6pozadie.pcx) in the current directory " + cwd.string();
  for (const fs::path& dir : installed) hint += " nor in " + dir.string();
  hint += "; give a folder of pictures with --dir FOLDER (make play runs the default ones)";
  return {".", hint};
}

std::string MissingPicturesNote(const fs::path& dir) {
  if (HoldsAPicture(dir)) return "";
  std::error_code error;
  // If no absolute path can be made, the note shows the folder as it was given.
  const fs::path where = fs::absolute(dir, error).lexically_normal();
  return "\r\nbounce looked for 6picts.pcx and 6pozadie.pcx in " +
         Printable((error ? dir : where).string()) +
         ".\r\nGive it a folder of pictures with --dir FOLDER, or make your own from a photo with "
         "bounce-pictures.\r\n";
}

}  // namespace host
