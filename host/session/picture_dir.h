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

}  // namespace host
