#pragma once

#include <filesystem>
#include <string>

namespace host {

// The files that the game reads from its current directory, whose names DOS matches without
// regard to case.
bool IsPictureName(const std::string& name);

struct PictureDir {
  std::filesystem::path dir;
  // Empty when a folder of pictures was found; otherwise the line that tells the player where
  // bounce looked and how to give it pictures.
  std::string hint;
};

// The game's current directory when --dir does not name one: the process's current directory
// when it holds either picture (the player's own win), else the installed pictures found from
// the executable (share/bounce beside its bin/, or a build tree's data folder), else the
// current directory, where the game will say which file it misses.
PictureDir FindPictureDir(const std::filesystem::path& cwd,
                          const std::filesystem::path& executable);

// For a player who cannot see the terminal: when `dir` holds neither picture, where bounce
// looked and how to give it pictures, as lines to show under the game's own message. Empty when
// it holds one.
std::string MissingPicturesNote(const std::filesystem::path& dir);

}  // namespace host
