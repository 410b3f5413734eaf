/*
 * Tests the text form of a replay from the bottom up: the two hashes, the base64url spelling of
 * bytes, then FormatReplay and ParseReplay. Sample builds a replay that is written, read back and
 * damaged, while Signed ends hand-written text with a correct sum. That split matters because a
 * wrong sum is itself a reason to refuse: a test of a bad line needs a true sum, and a test of
 * damage keeps the old one. Error texts are compared whole, so rewording one in the parser breaks
 * these tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/hash64.h"
#include "host/core/key_lines.h"
#include "host/core/replay.h"
#include "host/core/sha256.h"

namespace {

using host::Checkpoint;
using host::Replay;
using host::ReplayEnd;

// Bytes i * 7 + 3, so that every length has bytes of its own.
std::string Bytes(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 256);
  return bytes;
}

// Known answers of the reference programs, xxhsum -H1 and sha256sum, over Bytes(n): every way
// through the code (no lane, one, the tail of 8, 4 and single bytes) and a frame's 64000 bytes.
TEST(ReplayHashes, GiveTheReferenceDigests) {
  struct Case {
    std::size_t n;
    std::uint64_t xxh64;
    const char* sha256;
  };
  // XXH64 takes stripes of 32 bytes first: 31 bytes have none and fall to three steps of 8, one of
  // 4 and three single bytes, while 33 are one stripe and one byte over. For SHA-256, 64000 bytes
  // are exactly 1000 blocks, so the padding takes a block of its own.
  for (const Case c : {
           Case{0, 0xef46db3751d8e999,
                "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
           Case{1, 0x1f25c8d0bc1f4bb6,
                "084fed08b978af4d7d196a7446a86b58009e636b611db16211b65a9aadff29c5"},
           Case{3, 0x31d2363f52e564c9,
                "6ab0dba1f4f1dfbb37b4f9eeb092c09fca4900ad32bdcd147d8dde35d6c87c35"},
           Case{4, 0x9bb64b7d66ee9fda,
                "42a146d9caf95c0d29b3ea8e3574f3c47758bec2cdcb99e6f10381de77ab6d54"},
           Case{8, 0xdab99d95c6f90092,
                "0865c1be255b33b69c4c1b7df3646cd2b7feab36f595044ab191176f1668d9ad"},
           Case{31, 0xa2aa5f33cc4a6119,
                "721f1b54dd0f746ef819ba479fcd63b6117bfbe44acc432bf0cb0a639fd41766"},
           Case{32, 0x23c3c17ef790fd97,
                "ab5f8b5cb9435354c7b58603592d5faf081e17ceb05f7a7c67f4b666f12ca457"},
           Case{33, 0x50a7cfc7ba588784,
                "90f90857a7d1aad4925c6d5edbda0abfc8270e3fe5d6da2dd5eae75009cd7609"},
           Case{64000, 0xf512581b8d02ad95,
                "b92d5059345a816cfbf8ac9b4ad7d54fed3332be4f677259fbaeeb25ceba59dc"},
       }) {
    const std::string bytes = Bytes(c.n);
    EXPECT_EQ(host::Hash64(bytes.data(), bytes.size()), c.xxh64) << c.n;
    EXPECT_EQ(host::Sha256::Hex(host::Sha256::Of(bytes)), c.sha256) << c.n;
  }
  // A null pointer with length 0 must give the hash of the empty string, so the pointer may not be
  // read.
  EXPECT_EQ(host::Hash64(nullptr, 0), 0xef46db3751d8e999) << "no bytes at all";
  EXPECT_NE(host::Hash64("abc", 3, 0x13), host::Hash64("abc", 3, 0x03)) << "the seed counts";
}

TEST(ReplayHashes, Sha256TakesTheBytesInAnyPieces) {
  const std::string bytes = Bytes(1000);
  const host::Sha256::Digest whole = host::Sha256::Of(bytes);
  // SHA-256 works on blocks of 64 bytes. Pieces of 63, 64 and 65 end just before, on and just
  // after a block; with 55 the buffered rest drifts, 55 and then 110 - 64 = 46; 999 leaves a last
  // piece of one byte.
  for (const std::size_t piece : {1u, 55u, 63u, 64u, 65u, 999u}) {
    host::Sha256 sha;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      sha.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    EXPECT_EQ(sha.Final(), whole) << piece;
  }
  // FIPS 180-2's million a's: more than one length block's worth of bits.
  EXPECT_EQ(host::Sha256::Hex(host::Sha256::Of(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(ReplayFormat, Base64UrlHasOneSpellingForEachListOfBytes) {
  // Lengths 0 to 7 meet each remainder modulo 3, which decides whether the last group has 2, 3 or
  // 4 characters.
  for (std::size_t n = 0; n < 8; ++n) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(250 + i));
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(host::FromBase64Url(host::Base64Url(bytes), back)) << n;
    EXPECT_EQ(back, bytes) << n;
  }
  // The bits are 111110, 111111 and 1111 filled up with 00, so 62, 63 and 60: the characters '-',
  // '_' and '8'.
  EXPECT_EQ(host::Base64Url({0xfb, 0xff}), "-_8");
  std::vector<std::uint8_t> bytes;
  // A lone character has 6 bits, too few for a byte. "-_9" would give the same two bytes as "-_8",
  // but its two spare bits are 01 and not 00; taking it would give one list of bytes two
  // spellings.
  for (const char* bad : {"A", "AB=", "A+", "A/", "AB C", "-_9"}) {
    EXPECT_FALSE(host::FromBase64Url(bad, bytes)) << bad;
  }
}

// Holds the awkward cases the format has to keep: a missing picture, two keys at one moment whose
// order counts, a checkpoint without digests and an exit code.
Replay Sample() {
  Replay r;
  host::Sha256::Digest digest{};
  digest[0] = 0xab;
  digest[31] = 0x01;
  r.pictures = {{"6picts.pcx", digest}, {"6pozadie.pcx", std::nullopt}};
  r.heapBytes = 80384;
  r.keys = {{0, 0x2a}, {997593, 0xaa}, {1500250, 0x36}, {1500250, 0x01}};
  Checkpoint first{70, 997593, {0x1234, 0xffffffffffffffff, 0}, {}, true};
  // A checkpoint that has digests needs one for each frame since the one before, so frame 70 gets
  // 70.
  for (int i = 0; i < 70; ++i) first.digests.push_back(static_cast<std::uint8_t>(i * 37));
  Checkpoint second{140, 1996362, {1, 2, 3}, {}, false};
  // Frame 141 is one after 140 and so has a single digest. Its time equals the end's, because the
  // parser refuses an end without a checkpoint at its moment.
  Checkpoint end{141, 2000000, {4, 5, 6}, {0x80}, true};
  r.checkpoints = {first, second, end};
  r.end = {2000000, ReplayEnd::How::kExit, 203};
  return r;
}

// A text with a true sum after it, as a writer would end it.
std::string Signed(const std::string& body) {
  // The sum line is 23 characters and a terminator, so it fits. The hash covers the body alone,
  // not the sum line.
  char sum[32];
  std::snprintf(sum, sizeof sum, "# sum %016llx\n",
                static_cast<unsigned long long>(host::Hash64(body.data(), body.size())));
  return body + sum;
}

TEST(ReplayFormat, ReadsBackWhatItWritesAndIsAKeyScriptOfItsKeys) {
  const Replay r = Sample();
  const std::string text = host::FormatReplay(r);
  Replay back;
  std::string error;
  ASSERT_TRUE(host::ParseReplay(text, back, error)) << error << "\n" << text;
  // A field that writer and parser both dropped would still give equal texts, so several fields
  // are also compared with the original below.
  EXPECT_EQ(host::FormatReplay(back), text);
  ASSERT_EQ(back.pictures.size(), 2u);
  EXPECT_EQ(back.pictures[0].sha256, r.pictures[0].sha256);
  EXPECT_FALSE(back.pictures[1].sha256.has_value());
  EXPECT_EQ(back.heapBytes, 80384u);
  ASSERT_EQ(back.checkpoints.size(), 3u);
  EXPECT_EQ(back.checkpoints[0].digests, r.checkpoints[0].digests);
  EXPECT_EQ(back.checkpoints[0].state, r.checkpoints[0].state);
  EXPECT_FALSE(back.checkpoints[1].hasDigests);
  EXPECT_EQ(back.end, r.end);
  // Every tool that reads key scripts reads the same keys from it.
  std::vector<host::KeyEvent> keys;
  // The header, checkpoint, end and sum lines all begin with '#', which a key script takes for
  // comments, so just the key lines remain.
  ASSERT_TRUE(host::ParseKeyScript(text, keys, error)) << error;
  ASSERT_EQ(keys.size(), r.keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].at, r.keys[i].at);
    EXPECT_EQ(keys[i].code, r.keys[i].code);
  }
  EXPECT_TRUE(host::LooksLikeReplay(text));
  EXPECT_FALSE(host::LooksLikeReplay("# bounce\n0 2A\n"));
}

TEST(ReplayFormat, TakesCrLfAByteOrderMarkCommentsAndEveryEnd) {
  for (const char* end : {"exit 0", "off", "stop"}) {
    // 12.5 ms must come out as 12500 microseconds. The code may be in lower case with a comment
    // behind it, and '-' marks a checkpoint without digests.
    const std::string body = std::string(
                                 "\xEF\xBB\xBF# bounce replay 1\r\n"
                                 "# picture 6picts.pcx missing\r\n"
                                 "# made by hand\r\n"
                                 "# heap 0\r\n\r\n"
                                 "  12.5\t2a  # Left Shift\r\n"
                                 "# check 0 12.5 0000000000000000 0000000000000000 "
                                 "0000000000000000 -\r\n"
                                 "# end 12.5 ") +
                             end + "\r\n";
    Replay r;
    std::string error;
    // Blank lines after the sum are let through, unlike the key line after it in the damage test.
    // The sum is taken over the raw bytes, mark and carriage returns included.
    ASSERT_TRUE(host::ParseReplay(Signed(body) + "\n\n", r, error)) << end << ": " << error;
    ASSERT_EQ(r.keys.size(), 1u);
    EXPECT_EQ(r.keys[0].at, 12500u);
    EXPECT_EQ(r.keys[0].code, 0x2a);
    EXPECT_EQ(r.end.at, 12500u);
  }
}

// What a line of the header or a checkpoint must be, each with a true sum, so that the line itself
// is what is refused.
TEST(ReplayFormat, RefusesWrongLinesNamingThem) {
  const std::string head = "# bounce replay 1\n# picture 6picts.pcx missing\n# heap 524288\n";
  const std::string zero = " 0000000000000000 0000000000000000 0000000000000000 ";
  // "AA" decodes to one byte, the single digest frame 1 needs. In the cases below "AAA" is two
  // bytes, one too many, and "AA" at frame 2 is one too few.
  const std::string end = "# check 1 10" + zero + "AA\n# end 10 stop\n";
  struct Case {
    std::string body;
    std::string error;
  };
  // A '#' line with an unknown word passes as a comment, as "# made by hand" does above, but a
  // known word in a wrong form is an error. Limits are met from just outside: exit code 256,
  // 86400000.001 ms, which is a microsecond over 24 hours, and a line of 4098 bytes. The escape
  // byte is spelled out as \x1B, so printing the message sends no control sequence to a terminal.
  for (const Case& c : std::vector<Case>{
           {"# bounce replay one\n",
            "line 1: expected '# bounce replay VERSION', got "
            "'# bounce replay one'"},
           {head + "10 2A 3\n" + end, "line 4: expected 'MS CODE', got '10 2A 3'"},
           {head + "20 2A\n10 AA\n" + end, "line 5: time 10 is earlier than the line before"},
           {head + "# heap 1\n" + end, "line 4: a second heap line"},
           {head + "# heap -1\n" + end, "line 4: expected '# heap BYTES', got '# heap -1'"},
           {head + "# picture 6picts.pcx missing\n" + end,
            "line 4: a second line for the picture 6picts.pcx"},
           {head + "# picture ../etc/x missing\n" + end,
            "line 4: expected '# picture NAME SHA-256' (or missing), got '# picture ../etc/x "
            "missing'"},
           {head + "# picture b.pcx " + std::string(63, 'a') + "\n" + end,
            "line 4: expected '# picture NAME SHA-256' (or missing), got '# picture b.pcx " +
                std::string(63, 'a') + "'"},
           {head + "1 2A\n# picture b.pcx missing\n" + end,
            "line 5: a picture after the first key or checkpoint"},
           {head + "# check 1 10" + zero + "AAA\n# end 10 stop\n",
            "line 4: the checkpoint's digests are not one a frame since the one before (1 frame)"},
           {head + "# check 2 10" + zero + "AA\n# end 10 stop\n",
            "line 4: the checkpoint's digests are not one a frame since the one before (2 "
            "frames)"},
           {head + "# check 1 10 0000 0 0 AA\n# end 10 stop\n",
            "line 4: expected '# check FRAME MS PICTURE COLOURS SOUND DIGESTS', got '# check 1 10 "
            "0000 0 0 AA'"},
           {head + "# check 2 20" + zero + "-\n# check 1 30" + zero + "-\n# end 30 stop\n",
            "line 5: a checkpoint earlier than the one before"},
           {head + "# check 1 10" + zero + "AA\n# end 11 stop\n",
            "line 5: the end has no checkpoint at its moment"},
           {head + "20 2A\n" + end, "line 6: the end comes before a key"},
           {head + end + "20 2A\n", "line 6: a key after the end"},
           {head + end + "# check 1 10" + zero + "-\n", "line 6: a checkpoint after the end"},
           {head + "# check 1 10" + zero + "AA\n# end 10 halt\n",
            "line 5: expected '# end MS exit CODE', '# end MS off' or '# end MS stop', got '# end "
            "10 halt'"},
           {head + "# check 1 10" + zero + "AA\n# end 10 exit 256\n",
            "line 5: expected '# end MS exit CODE', '# end MS off' or '# end MS stop', got '# end "
            "10 exit 256'"},
           {head + "# check 0 86400000.001" + zero + "-\n# end 86400000.001 stop\n",
            "line 5: longer than 24 hours of play"},
           {head + "0 2A\x1B[2J\n" + end, "line 4: bad code '2A\\x1B[2J' (two hex digits)"},
           {head + "# " + std::string(4096, 'x') + "\n" + end, "line 4: longer than 4096 bytes"},
           {head + end + "# bounce replay 1\n", "line 6: a second bounce line"},
           {"# bounce replay 1\n# heap 1\n# check 1 10" + zero + "AA\n# end 10 stop\n",
            "truncated: it has no picture line"},
           {"# bounce replay 1\n# picture a missing\n# check 1 10" + zero + "AA\n# end 10 stop\n",
            "truncated: it has no heap line"},
           {head, "truncated: it has no end line"},
       }) {
    Replay r;
    std::string error;
    EXPECT_FALSE(host::ParseReplay(Signed(c.body), r, error)) << c.body;
    EXPECT_EQ(error, c.error) << c.body;
  }
}

// A replay that is cut short, changed on the way, or of a format to come is refused as a whole,
// wherever the damage lies.
TEST(ReplayFormat, RefusesDamagedAndFutureReplays) {
  const std::string text = host::FormatReplay(Sample());
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  std::string flipped = text;
  // Offset 9 steps over "1500.250 " to the 3 of 36. The code becomes 76, still two hex digits, so
  // nothing but the sum can tell.
  flipped[text.find("1500.250 36") + 9] = '7';
  std::string future = text;
  // The sum is not made anew, yet the message is about the version. The version must therefore be
  // judged first, since this reader cannot know how a later format is summed.
  future.replace(future.find("replay 1"), 8, "replay 2");
  for (const Case& c : std::vector<Case>{
           {"cut at a line end", text.substr(0, text.rfind("# end")),
            "truncated: it ends before its '# sum' line"},
           {"cut inside the sum", text.substr(0, text.size() - 5),
            "line 13: expected '# sum HASH', got '" +
                text.substr(text.rfind("# sum"), text.size() - 5 - text.rfind("# sum")) + "'"},
           {"a key changed", flipped,
            "corrupted: its contents do not give the sum on its last line"},
           {"a line after the sum", text + "10 2A\n",
            "corrupted: there is text after its '# sum' line"},
           {"a newer format", future,
            "made by a newer bounce: replay format 2, and this one reads format 1"},
           {"a key script", "0 2A\n", "not a replay (its first line is not '# bounce replay 1')"},
           {"nothing", "", "not a replay (its first line is not '# bounce replay 1')"},
           {"too large", std::string(host::kMaxReplayBytes + 1, '#'),
            "larger than 64 MiB, not a replay"},
       }) {
    Replay r;
    std::string error;
    EXPECT_FALSE(host::ParseReplay(c.text, r, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

}  // namespace
