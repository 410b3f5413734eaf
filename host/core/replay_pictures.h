#pragma once

#include <string>
#include <vector>

#include "host/core/replay.h"
#include "platform/dos/file_system.h"

namespace host {

// The files the game reads, as it names them.
inline constexpr const char* kGamePictures[] = {"6picts.pcx", "6pozadie.pcx"};

// The SHA-256 of each picture as `files` gives it to the game; "missing" where it gives none.
std::vector<ReplayPicture> HashPictures(platform::FileSystem& files);

// How the pictures a replay was made over differ from the ones found: each file that differs
// with both hashes, as "6pozadie.pcx is 9a3f... in the replay and 4b2c... here", joined by "; ".
// Empty when they are the same.
std::string PicturesDiffer(const std::vector<ReplayPicture>& made,
                           const std::vector<ReplayPicture>& found);

}  // namespace host
