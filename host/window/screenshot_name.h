#pragma once

#include <functional>
#include <string>

namespace host::window {

// The first of "bounce-0001.png", "bounce-0002.png", ... that does not exist yet in `dir`,
// numbering on past the highest one there so that a deleted shot's name is not reused.
std::string NextScreenshotName(const std::string& dir);

// The same for another kind of file, such as ".mp4": each kind is numbered on its own.
std::string NextNumberedName(const std::string& dir, const std::string& extension);

// The next such name in `dir`, made there as an empty file that no one else can take: `dir` is
// made first when it is missing. "" and the reason in `error` when neither can be made.
std::string ClaimNumberedName(const std::string& dir, const std::string& extension,
                              std::string& error);

// A whole file under the next such name in `dir`: `write` makes it under a name of its own first,
// and only a complete file takes the numbered name, never one that is there. Gives its path, or
// "" and the reason in `error` (`write`'s own reason when it failed).
std::string SaveNumbered(
    const std::string& dir, const std::string& extension,
    const std::function<bool(const std::string& path, std::string& error)>& write,
    std::string& error);

}  // namespace host::window
