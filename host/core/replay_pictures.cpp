/*
 * Hashes the game's picture files through the same file interface the game opens them by, and puts
 * into words how two such lists of hashes differ. An entry without a hash stands for a file that
 * could not be opened or read to its end.
 */
#include "host/core/replay_pictures.h"

#include <memory>

namespace host {

namespace {

std::string Shown(const std::optional<Sha256::Digest>& digest) {
  return digest ? Sha256::Hex(*digest) : "missing";
}

}  // namespace

std::vector<ReplayPicture> HashPictures(platform::FileSystem& files) {
  std::vector<ReplayPicture> pictures;
  for (const char* name : kGamePictures) {
    ReplayPicture picture{name, std::nullopt};
    std::unique_ptr<platform::HostFile> file;
    if (files.Open(name, platform::DosAccess::kRead, file) == 0 && file) {
      Sha256 sha;
      std::uint8_t block[32768];
      bool whole = true;
      for (;;) {
        std::uint16_t got = 0;
        if (file->Read(block, sizeof block, got) != 0) {
          whole = false;
          break;
        }
        // A read that succeeds with no bytes is the end of the file; only then does the hash cover
        // all of it.
        if (got == 0) break;
        sha.Update(block, got);
      }
      file->Close();
      // A file that cannot be read through is no picture the game could take either.
      if (whole) picture.sha256 = sha.Final();
    }
    pictures.push_back(picture);
  }
  return pictures;
}

std::string PicturesDiffer(const std::vector<ReplayPicture>& made,
                           const std::vector<ReplayPicture>& found) {
  std::string differs;
  auto add = [&](const std::string& text) { differs += (differs.empty() ? "" : "; ") + text; };
  for (const ReplayPicture& m : made) {
    const ReplayPicture* here = nullptr;
    for (const ReplayPicture& f : found) {
      if (f.name == m.name) here = &f;
    }
    // A name that `found` lacks counts as missing, so it differs only where the replay has a hash
    // for it. Names that only `found` has are passed over.
    const std::optional<Sha256::Digest> there = here != nullptr ? here->sha256 : std::nullopt;
    if (there != m.sha256) {
      add(m.name + " is " + Shown(m.sha256) + " in the replay and " + Shown(there) + " here");
    }
  }
  return differs;
}

}  // namespace host
