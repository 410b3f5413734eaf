/*
 * Tests the short link form of a replay: MakeLink packs the pictures, heap, keys and end into
 * base64url with a sum, and ParseLink unpacks them. The checkpoints do not travel; the link has
 * only their fold, which CheckLinkRun compares with that of a new run. MadeUp builds replays
 * without playing and LinkOf turns them into links, while Envelope and Bits build links by hand to
 * reach the parser's refusals. The last test plays the game itself through PlayGame and needs the
 * default pictures.
 */
#include "host/core/replay_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/hash64.h"
#include "host/core/replay.h"
#include "host/core/replay_pictures.h"
#include "host/core/replay_run.h"
#include "host/core/run_program.h"
#include "platform/dos/file_system.h"
#include "platform/machine.h"
#include "support/game_runs.h"

namespace {

using host::Checkpoint;
using host::KeyEvent;
using host::Replay;
using host::ReplayEnd;
using platform::Micros;

host::Sha256::Digest DigestOf(const char* text) { return host::Sha256::Of(text); }

// A replay as the recorders write one: a checkpoint every 70 frames and one at the end.
Replay MadeUp(std::vector<KeyEvent> keys, ReplayEnd end, std::uint32_t heap = 524288) {
  Replay r;
  r.pictures = {{"6picts.pcx", DigestOf("sheet")}, {"6pozadie.pcx", DigestOf("background")}};
  r.heapBytes = heap;
  r.keys = std::move(keys);
  r.end = end;
  // A frame is taken as 14268 microseconds and a part of a frame is dropped: an end at 10000000
  // gives 700 frames, with checkpoints at 70, 140 and so on to 700.
  const std::uint64_t frames = end.at / 14268;
  for (std::uint64_t f = host::kCheckpointFrames; f <= frames; f += host::kCheckpointFrames) {
    r.checkpoints.push_back({f, f * 14268, {f * 3, f * 5, f * 7}, {}, false});
  }
  // The end has its own checkpoint even when the frame count is a multiple of 70; the last two
  // then share a frame number but not a time. With an end at 0 it is the sole checkpoint.
  r.checkpoints.push_back({frames, end.at, {11, 13, 17}, {}, false});
  return r;
}

std::string LinkOf(const Replay& replay) {
  std::string link;
  std::string error;
  // If MakeLink refuses, it leaves the link as it was, so the caller gets an empty string and a
  // failed test.
  EXPECT_TRUE(host::MakeLink(replay, link, error)) << error;
  return link;
}

// A key change about every second, at moments of no round number, as a player's are.
std::vector<KeyEvent> OrdinaryKeys(Micros length) {
  std::vector<KeyEvent> keys;
  // Two keys, each pressed and then released: a release is the code of its press with 0x80 added.
  const std::uint8_t codes[] = {0x2A, 0xAA, 0x36, 0xB6};
  std::uint64_t seed = 12345;
  Micros at = 1500000;
  for (std::size_t i = 0; at < length; ++i) {
    keys.push_back({at, codes[i % 4]});
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    // The high bits are used because the low bits of such a generator repeat after short periods.
    // Each gap is 600000 to 1399999 microseconds, and the fixed seed gives the same keys in each
    // run.
    at += 600000 + (seed >> 33) % 800000;
  }
  return keys;
}

TEST(ReplayLink, CarriesTheKeysEndPicturesAndHeapOfAReplay) {
  struct Case {
    const char* name;
    Replay replay;
  };
  Replay missing = MadeUp({{3000000, 0x36}}, {5000000, ReplayEnd::How::kOff, 0});
  missing.pictures[1].sha256.reset();
  const Case cases[] = {
      {"no keys, stopped at power-on", MadeUp({}, {0, ReplayEnd::How::kStop, 0})},
      {"ordinary play that ended with Esc",
       MadeUp(OrdinaryKeys(60000000), {61000000, ReplayEnd::How::kExit, 0})},
      {"keys at power-on and together, a heap of its own, the heap message",
       MadeUp({{0, 0x2A}, {0, 0xAA}, {7, 0x01}, {7, 0x81}}, {30000, ReplayEnd::How::kExit, 203},
              1000)},
      {"a picture missing, switched off", missing},
      {"every code there is, far apart",
       [] {
         std::vector<KeyEvent> keys;
         // The times grow with the square of the code, so each gap is longer than the one before.
         // The last key is at 255 * 255 * 55000 = 3576375000, shortly before the end at
         // 3600000000. That does not fit an int, so the product starts from Micros(c).
         for (int c = 0; c < 256; ++c) keys.push_back({Micros(c) * c * 55000, std::uint8_t(c)});
         return MadeUp(keys, {3600000000, ReplayEnd::How::kStop, 0});
       }()},
      {"24 hours", MadeUp({{1, 0x36}}, {host::kMaxReplayLength, ReplayEnd::How::kStop, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = LinkOf(c.replay);
    host::ReplayLink link;
    std::string error;
    ASSERT_TRUE(host::ParseLink(text, link, error)) << error;
    ASSERT_EQ(link.keys.size(), c.replay.keys.size());
    for (std::size_t i = 0; i < link.keys.size(); ++i) {
      EXPECT_EQ(link.keys[i].at, c.replay.keys[i].at) << "key " << i;
      EXPECT_EQ(link.keys[i].code, c.replay.keys[i].code) << "key " << i;
    }
    EXPECT_EQ(link.end, c.replay.end);
    EXPECT_EQ(link.heapBytes, c.replay.heapBytes);
    EXPECT_EQ(link.fold, host::FoldCheckpoints(c.replay.checkpoints));
    // The pictures found are the replay's: nothing differs.
    EXPECT_EQ(host::LinkPicturesDiffer(link, c.replay.pictures), "");
  }
}

// The whole replay is in the link: a change of any key, checkpoint or of the end gives another.
TEST(ReplayLink, EachPartOfTheReplayChangesTheLink) {
  // With gaps under 1.4 s from 1.5 s on, ten seconds hold at least 7 keys, and there are 11
  // checkpoints, so the indices used below exist.
  const Replay base = MadeUp(OrdinaryKeys(10000000), {10000000, ReplayEnd::How::kStop, 0});
  const std::string link = LinkOf(base);
  std::vector<Replay> changed(5, base);
  changed[0].keys[3].at += 1;
  changed[1].keys[3].code = 0x01;
  changed[2].checkpoints[2].state.sound ^= 1;
  changed[3].end.how = ReplayEnd::How::kOff;
  // A link has the first 8 bytes of a picture's hash, and byte 7 is the last of them.
  changed[4].pictures[0].sha256->at(7) ^= 1;
  for (std::size_t i = 0; i < changed.size(); ++i) EXPECT_NE(LinkOf(changed[i]), link) << i;
  // The fold keeps the order: two checkpoints swapped are another run.
  Replay swapped = base;
  // Frames and times stay in place and just the states are swapped, so a fold that merely added
  // the states up would miss it.
  std::swap(swapped.checkpoints[0].state, swapped.checkpoints[1].state);
  EXPECT_NE(host::FoldCheckpoints(swapped.checkpoints), host::FoldCheckpoints(base.checkpoints));
}

TEST(ReplayLink, RefusesReplaysNoLinkCanCarry) {
  Replay otherNames = MadeUp({}, {1000000, ReplayEnd::How::kStop, 0});
  otherNames.pictures[0].name = "OTHER.PCX";
  Replay onePicture = otherNames;
  onePicture.pictures.pop_back();
  Replay thinned = MadeUp({}, {1000000, ReplayEnd::How::kStop, 0});
  thinned = MadeUp({}, {10000000, ReplayEnd::How::kStop, 0});
  // This takes out frame 210. A link does not list its checkpoints, so a new run can match the
  // fold only if they stood at the regular places.
  thinned.checkpoints.erase(thinned.checkpoints.begin() + 2);
  Replay tooLong = MadeUp({}, {host::kMaxReplayLength + 1, ReplayEnd::How::kStop, 0});
  // Ten keys a millisecond: a byte each.
  Replay tooMany = MadeUp({}, {200000000, ReplayEnd::How::kStop, 0});
  // This makes 1500000 keys. At a byte each they need about 2000000 base64url characters, well
  // over the 1048576 a link may have.
  for (Micros at = 0; at < 150000000; at += 100) tooMany.keys.push_back({at, 0x2A});
  Replay keyAfterEnd = MadeUp({{2000000, 0x2A}}, {1000000, ReplayEnd::How::kStop, 0});
  const struct {
    const char* name;
    const Replay& replay;
    const char* says;
  } cases[] = {
      {"other pictures", otherNames, "names only the game's two pictures"},
      {"one picture", onePicture, "names only the game's two pictures"},
      {"a checkpoint left out", thinned, "a checkpoint every 70 frames"},
      {"over 24 hours", tooLong, "at most 24 hours"},
      {"too long a link", tooMany, "save the replay as a file instead"},
      {"a key after the end", keyAfterEnd, "a key after its end"},
  };
  for (const auto& c : cases) {
    // The old value shows that a refusal leaves the caller's link untouched.
    std::string link = "before";
    std::string error;
    EXPECT_FALSE(host::MakeLink(c.replay, link, error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(link, "before") << c.name;
  }
}

// A link made of the given body bytes in a true envelope: the version, the length, the sum.
std::string Envelope(const std::vector<std::uint8_t>& body, std::uint8_t version = 1) {
  // The length is a single byte here, so a body must stay short; the cast would cut a size over
  // 255.
  std::vector<std::uint8_t> bytes{version, static_cast<std::uint8_t>(body.size())};
  const std::uint64_t sum = host::Hash64(body.data(), body.size());
  // The sum is the low 32 bits of the hash, lowest byte first.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(sum >> 8 * i));
  bytes.insert(bytes.end(), body.begin(), body.end());
  return host::Base64Url(bytes);
}

// Bytes of a string of '0' and '1', high bit first, zeros after.
std::vector<std::uint8_t> Bits(const std::string& bits) {
  // The size is rounded up to whole bytes: the 85 bits of manyKeys below take 11, with the last 3
  // bits left zero.
  std::vector<std::uint8_t> bytes((bits.size() + 7) / 8);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') bytes[i / 8] |= static_cast<std::uint8_t>(0x80 >> i % 8);
  }
  return bytes;
}

TEST(ReplayLink, SaysWhatIsWrongWithALinkAndGivesNothing) {
  const std::string good =
      LinkOf(MadeUp(OrdinaryKeys(10000000), {10000000, ReplayEnd::How::kExit, 0}));
  std::string changedSum = good;
  // Picks a character that surely differs from the one there, whatever the link holds.
  changedSum[8] = changedSum[8] == 'A' ? 'B' : 'A';
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(host::FromBase64Url(good, bytes));
  // The length is raised along with the added byte, so the length agrees and it is left to the sum
  // to refuse the link.
  bytes[1] += 1;
  bytes.push_back(0);
  const std::string byteMore = host::Base64Url(bytes);
  // Both pictures missing, the usual heap, no codes, then a count of 2^40 - 1 keys.
  const std::vector<std::uint8_t> manyKeys = Bits(
      "001"
      "1" +
      std::string(40, '0') + "1" + std::string(40, '0'));
  // 21 characters are five groups of 4 and one over, which is not valid base64url, yet the answer
  // must still be "truncated". "AQA" is the bytes 1 and 0: version 1, length 0 and then none of
  // the four sum bytes. The envelopes of versions 2 and 0 have true sums, so it is the version
  // that is refused.
  const struct {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"nothing", "", "truncated"},
      {"cut inside a byte", good.substr(0, 21), "truncated"},
      {"cut short", good.substr(0, good.size() - 12), "truncated"},
      {"a byte more, its length made true", byteMore, "corrupted: the link's contents"},
      {"a character changed", changedSum, "corrupted"},
      {"an address's characters", good.substr(0, 10) + "%2F" + good.substr(13), "corrupted"},
      {"HTML", "<script>alert(1)</script>", "corrupted"},
      {"a newer format", Envelope({0}, 2), "made by a newer bounce: link format 2"},
      {"format 0", Envelope({0}, 0), "corrupted"},
      {"the version and a length of nothing, no sum", "AQA",
       "truncated: the link ends inside its sum"},
      {"too long", std::string(host::kMaxLinkChars + 4, 'A'), "longer than 1048576 characters"},
      {"a body cut short under a true sum", Envelope(Bits("1")), "corrupted: the link ends"},
      {"more keys than bits", Envelope(manyKeys), "corrupted: the link's keys are not a list"},
  };
  for (const auto& c : cases) {
    host::ReplayLink link;
    link.heapBytes = 99;
    std::string error;
    EXPECT_FALSE(host::ParseLink(c.text, link, error)) << c.name;
    // rfind from position 0 can match only at the start, so the message has to begin with these
    // words.
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << c.name << ": " << error;
    EXPECT_TRUE(link.keys.empty() && link.pictures.empty()) << c.name;
    EXPECT_EQ(error.find('<'), std::string::npos) << c.name << ": nothing of the text is shown";
  }
}

// However a link is cut or changed on the way, it is refused rather than read as another run.
TEST(ReplayLink, EveryCutAndEveryChangedCharacterIsRefused) {
  const std::string good =
      LinkOf(MadeUp(OrdinaryKeys(60000000), {60500000, ReplayEnd::How::kExit, 0}));
  host::ReplayLink link;
  std::string error;
  for (std::size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(host::ParseLink(good.substr(0, n), link, error)) << "cut to " << n;
    EXPECT_EQ(error.rfind("truncated: ", 0), 0u) << "cut to " << n << ": " << error;
  }
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::string changed = good;
    // The new character belongs to the alphabet and is not the old one. The message is not
    // compared, since a change in the version, the length or the body is refused for different
    // reasons.
    changed[i] = good[i] == 'x' ? 'y' : 'x';
    EXPECT_FALSE(host::ParseLink(changed, link, error)) << "changed at " << i;
  }
}

TEST(ReplayLink, NamesEachPictureThatDiffersWithBothHashes) {
  Replay replay = MadeUp({}, {1000000, ReplayEnd::How::kStop, 0});
  replay.pictures[1].sha256.reset();
  host::ReplayLink link;
  std::string error;
  ASSERT_TRUE(host::ParseLink(LinkOf(replay), link, error)) << error;
  std::vector<host::ReplayPicture> found = replay.pictures;
  EXPECT_EQ(host::LinkPicturesDiffer(link, found), "");
  found[0].sha256 = DigestOf("another sheet");
  found[1].sha256 = DigestOf("a background");
  // The link's side of the message is cut to 16 digits, the 8 bytes it carries, while the side
  // found here shows all 64.
  const std::string sheet = host::Sha256::Hex(*replay.pictures[0].sha256);
  EXPECT_EQ(host::LinkPicturesDiffer(link, found),
            "6picts.pcx is " + sheet.substr(0, 16) + "... in the link and " +
                host::Sha256::Hex(*found[0].sha256) +
                " here; 6pozadie.pcx is missing in the link and " +
                host::Sha256::Hex(*found[1].sha256) + " here");
  // The second picture is now missing on both sides, which counts as no difference, so just the
  // first is named.
  found.clear();
  EXPECT_EQ(host::LinkPicturesDiffer(link, found),
            "6picts.pcx is " + sheet.substr(0, 16) + "... in the link and missing here");
}

// The game over the default pictures with these keys, ended as `end` says, recorded.
Replay PlayGame(platform::MemoryFileSystem& files, const std::vector<KeyEvent>& keys,
                const ReplayEnd& end) {
  platform::Machine m({.files = &files});
  // The pictures are hashed before the run. Listener, keys and the way to end must all be set
  // before RunProgram, which plays the whole run in one call.
  host::ReplayRecorder recorder(host::HashPictures(files), platform::DosHeap::kDefaultBytes);
  m.AddListener(&recorder);
  for (const KeyEvent& k : keys) m.ScheduleKey(k.at, k.code);
  StopAt stop(end.at);
  if (end.how == ReplayEnd::How::kStop) m.SetPacer(&stop, end.at);
  if (end.how == ReplayEnd::How::kOff) m.PowerOffAt(end.at, 124);
  // The program should exit by itself at end.at. Cutting the power a microsecond later lets that
  // exit come first and still bounds a run that does not exit.
  if (end.how == ReplayEnd::How::kExit) m.PowerOffAt(end.at + 1, 124);
  host::RunProgram(m);
  // A stopped run is recorded up to the moment asked for; one that ended is recorded up to the
  // time the machine reached.
  return recorder.Upto(end.how == ReplayEnd::How::kStop ? end.at : m.Now(),
                       end.how != ReplayEnd::How::kStop);
}

// A run of the game shared as a link: the link's keys played again give checkpoints that fold to
// the link's; a key a little later, or a run that ends otherwise, is said to differ.
TEST(ReplayLink, TheGamePlayedFromItsLinkIsTheRunShared) {
  platform::MemoryFileSystem files = DefaultPictures();
  // Pictures missing on both sides would compare equal, so without this check the runs below could
  // agree with no pictures at all.
  for (const host::ReplayPicture& p : host::HashPictures(files)) {
    ASSERT_TRUE(p.sha256.has_value()) << "the build's default pictures: " << p.name;
  }
  const std::vector<KeyEvent> keys = {{2200000, 0x36}, {2600000, 0xB6}};
  const Replay shared = PlayGame(files, keys, {3000000, ReplayEnd::How::kStop, 0});
  host::ReplayLink link;
  std::string error;
  ASSERT_TRUE(host::ParseLink(LinkOf(shared), link, error)) << error;
  EXPECT_EQ(host::LinkPicturesDiffer(link, host::HashPictures(files)), "");

  // The keys and the end are taken from the parsed link, not from the values above, so what the
  // link carries has to bring back the run.
  EXPECT_EQ(host::CheckLinkRun(link, PlayGame(files, link.keys, link.end)), "");
  // One fold stands for the whole run, so the check cannot say which checkpoint differs and names
  // the full span, up to frame 3000000 / 14268 = 210. It can still say which parts differ: here a
  // press 100 ms later changes the picture alone.
  EXPECT_EQ(host::CheckLinkRun(link, PlayGame(files, {{2300000, 0x36}, {2600000, 0xB6}}, link.end)),
            "a frame from 1 (13.093 ms) to 210 (3000.000 ms) differs: picture");
  EXPECT_EQ(host::CheckLinkRun(link, PlayGame(files, {{2200000, 0x36}, {2300000, 0x01}}, link.end)),
            "a frame from 1 (13.093 ms) to 210 (3000.000 ms) differs: picture, colours and sound");
  // Both runs end at the same moment but in different ways, and that is reported instead of a span
  // of frames.
  EXPECT_EQ(
      host::CheckLinkRun(link, PlayGame(files, link.keys, {3000000, ReplayEnd::How::kOff, 0})),
      "the run ends at 3000.000 ms (switched off), the replay at 3000.000 ms (stopped)");
}

}  // namespace
