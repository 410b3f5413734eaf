#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/key_lines.h"
#include "host/core/sha256.h"
#include "platform/types.h"

namespace host {

// A replay: a run as a key script that checks itself. Its header and its checkpoints are '#'
// lines, so that it is also a --keys file of the bytes that reached port 60h:
//
//   # bounce replay 1
//   # picture 6picts.pcx <SHA-256 of the file, or "missing">
//   # picture 6pozadie.pcx <SHA-256>
//   # heap 524288
//   1500.000 2A                                   (the key lines, as --record-keys writes them)
//   # check FRAME MS PICTURE COLOURS SOUND DIGESTS
//   ...
//   # check FRAME MS ...                          (the last one at the end's moment)
//   # end MS exit CODE                            (or "off", "stop": see ReplayEnd)
//   # sum HASH                                    (Hash64 of every byte before this line)
//
// A checkpoint covers the frames since the one before it (the first: since power-on): FRAME is
// the number of vertical retraces so far and MS the moment of the last; PICTURE, COLOURS and SOUND
// are the running hashes of the interval (RunHash) in 16 hex digits; DIGESTS one byte a frame of
// the interval in unpadded base64url, or "-" when left out, that find the first frame that differs.
inline constexpr int kReplayVersion = 1;

// Limits on what is read: a replay is read whole before anything runs.
inline constexpr std::size_t kMaxReplayBytes = 64u << 20;
inline constexpr platform::Micros kMaxReplayLength = 24ull * 3600 * 1000000;
// The recorders write a checkpoint every this many frames: 0.999 s of virtual time.
inline constexpr std::uint64_t kCheckpointFrames = 70;

// What the player saw and heard over an interval of the run.
struct RunState {
  std::uint64_t picture = 0;
  std::uint64_t colours = 0;
  std::uint64_t sound = 0;
  bool operator==(const RunState&) const = default;
};

struct Checkpoint {
  std::uint64_t frame = 0;
  platform::Micros at = 0;
  RunState state;
  // One a frame since the checkpoint before, or none.
  std::vector<std::uint8_t> digests;
  bool hasDigests = true;
};

struct ReplayPicture {
  std::string name;                      // as the game names it, "6picts.pcx"
  std::optional<Sha256::Digest> sha256;  // none: the file was missing
};

struct ReplayEnd {
  enum class How : std::uint8_t {
    kExit,  // the program ended with `code` at `at`
    kOff,   // the machine was switched off at `at`, before anything of that microsecond (--stop-at)
    kStop,  // the host stopped it at `at`, after everything of that microsecond (a closed window,
            // a signal, a replay saved while playing)
  };
  platform::Micros at = 0;
  How how = How::kStop;
  std::uint8_t code = 0;
  bool operator==(const ReplayEnd&) const = default;
};

struct Replay {
  std::vector<ReplayPicture> pictures;
  std::uint32_t heapBytes = 0;
  std::vector<KeyEvent> keys;
  // In order; the last is at the end's moment.
  std::vector<Checkpoint> checkpoints;
  ReplayEnd end;
};

// Whether the text starts as a replay does (the first line "# bounce replay ..."), as opposed to a
// plain key script.
bool LooksLikeReplay(std::string_view text);

// Reads a replay. On a fault gives false and one line in `error`: "line N: ..." for a line that is
// wrong, or what is wrong with the whole ("truncated: ...", "corrupted: ...", "made by a newer
// bounce: ...", "longer than ..."), text from the file shown safely.
bool ParseReplay(std::string_view text, Replay& replay, std::string& error);

// The file of a replay, its sum included, which ParseReplay reads back as the same.
std::string FormatReplay(const Replay& replay);

// Unpadded base64url, as the digests are written, and back (false for anything else).
std::string Base64Url(const std::vector<std::uint8_t>& bytes);
bool FromBase64Url(std::string_view text, std::vector<std::uint8_t>& bytes);

}  // namespace host
