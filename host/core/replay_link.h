#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/replay.h"

namespace host {

// A replay small enough for a link: the keys, the end and the pictures of a replay, and in
// place of its checkpoints one fold of them all (FoldCheckpoints). The page that opens a link
// plays it once at full speed to make its checkpoints again, and the fold of those says whether
// the run is the one shared.
//
// The text is unpadded base64url of
//   1 byte     the link format's version
//   LEB128     how many bytes follow the sum
//   4 bytes    the sum: the low 32 bits of Hash64 of those bytes, little-end first
//   the body, a stream of bits, high bit first, zero bits up to a whole byte at its end:
//     each of kGamePictures: 1 bit "found", then the first 64 bits of its SHA-256
//     the heap: 1 bit "524288 bytes", else 32 bits
//     the codes: an Elias-gamma count, then each code as 8 bits
//     the keys: an Elias-gamma count, then each as the microseconds since the key before it (the
//       first since power-on) in an adaptive Rice code and its code as an index into the codes
//     the end: 2 bits (exit, off, stop), 8 bits of exit code for an exit, and its microseconds
//       after the last key in the same Rice code
//     the fold: picture, colours and sound, 64 bits each
inline constexpr int kLinkVersion = 1;
// Within the 2 MiB that Chromium takes in an address.
inline constexpr std::size_t kMaxLinkChars = 1u << 20;
inline constexpr std::size_t kLinkHashBytes = 8;
// The heap that one bit stands for: the DOS heap the machine is made with by default.
inline constexpr std::uint32_t kLinkUsualHeap = 524288;

struct LinkPicture {
  std::string name;
  // The first bytes of its SHA-256; none: the file was missing.
  std::optional<std::array<std::uint8_t, kLinkHashBytes>> hash;
};

struct ReplayLink {
  std::vector<LinkPicture> pictures;  // kGamePictures, in their order
  std::uint32_t heapBytes = 0;
  std::vector<KeyEvent> keys;
  ReplayEnd end;
  RunState fold;
};

// The three hashes of every checkpoint, each folded in order into one.
RunState FoldCheckpoints(const std::vector<Checkpoint>& checkpoints);

// The link's part of a replay. False with one line in `error` for a replay that no link can
// carry, as MakeLink says.
bool LinkOfReplay(const Replay& replay, ReplayLink& link, std::string& error);
// The link's text; ParseLink reads it back as the same link, and each link has this one spelling.
std::string FormatLink(const ReplayLink& link);

// The link of a replay. False with one line in `error` for a replay that no link can carry: one
// over pictures other than the game's two, of more than 24 hours, whose checkpoints are not
// the recorders' (every kCheckpointFrames frames and one at the end, which the page that opens
// the link makes again), or whose link would be longer than kMaxLinkChars.
bool MakeLink(const Replay& replay, std::string& link, std::string& error);

// Reads a link's text (what follows "#r=" in the page's address). False with one line in
// `error`: "truncated: ...", "corrupted: ...", "made by a newer bounce: ...", "longer than ...".
// Nothing of the text is repeated in the error.
bool ParseLink(std::string_view text, ReplayLink& link, std::string& error);

// How the pictures the link was made over differ from those found, as PicturesDiffer says it
// ("6pozadie.pcx is 9a3f0c11d2e4b5a6... in the link and 4b2c... here"), or empty when each found
// file's SHA-256 begins as the link's.
std::string LinkPicturesDiffer(const ReplayLink& link, const std::vector<ReplayPicture>& found);

// The link's run as a replay to play over the pictures found: its checkpoints are those of
// `made`, a run of its keys up to its end (ReplayRecorder), and its end the link's. Gives "" when
// `made`'s checkpoints fold to the link's fold and it ended as the link says; otherwise the line
// that says how the run differs, with ReplayMismatch's words: without a checkpoint of each
// second the link cannot say which frame.
std::string CheckLinkRun(const ReplayLink& link, const Replay& made);

}  // namespace host
