/*
 * Turns a replay into its text form and back. FormatReplay writes the first line, the pictures,
 * the heap, the keys mixed with the checkpoints, the end and last a sum over all the text before
 * it. ParseReplay goes through the same text twice: one pass finds the sum line and compares the
 * hash, the next reads the lines into the Replay and checks their order and their ties to one
 * another. The digests of a checkpoint travel as base64url through the two public converters. A
 * change to a line's form has to be made in both the writer and the reader.
 */
#include "host/core/replay.h"

#include <cstdio>

#include "host/core/hash64.h"
#include "host/core/printable.h"

namespace host {

namespace {

// Used to write the first line and in messages; LooksLikeReplay compares the three words one by
// one instead.
constexpr std::string_view kMagic = "# bounce replay";
// The place of a character is its six-bit value. FromBase64Url spells the same mapping out as
// ranges, so the two must change together.
constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Padded with zeros to 16 digits, because ParseHex64 refuses any other length.
std::string Hex64(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// Upper-case digits give -1 too, so a hash has a single spelling.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Exactly 16 lower-case hex digits, as Hex64 writes them.
bool ParseHex64(std::string_view text, std::uint64_t& v) {
  // Sixteen digits of four bits fill the 64 bits exactly, so the shift below loses nothing.
  if (text.size() != 16) return false;
  v = 0;
  for (const char c : text) {
    const int d = HexValue(c);
    if (d < 0) return false;
    v = v << 4 | static_cast<std::uint64_t>(d);
  }
  return true;
}

// Two digits a byte, the high one first. On a bad digit the digest is left partly written.
bool ParseSha256(std::string_view text, Sha256::Digest& digest) {
  if (text.size() != 64) return false;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int hi = HexValue(text[2 * i]);
    const int lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    digest[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return true;
}

// A whole number without sign or leading zeros (but 0 itself), at most `max`.
bool ParseCount(std::string_view text, std::uint64_t max, std::uint64_t& v) {
  // The largest 64-bit number has 20 digits, so a longer text cannot fit.
  if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
  v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests v * 10 + d against max without computing a product that could overflow. With max 255,
    // "256" stops at v = 25 and d = 6, as (255 - 6) / 10 is 24; "255" passes, as (255 - 5) / 10 is
    // 25. max must be at least 9, or the unsigned max - d wraps.
    if (v > (max - d) / 10) return false;
    v = v * 10 + d;
  }
  return true;
}

// A DOS file name: up to eight characters, a dot and up to three, of letters, digits, '_' and
// '-'. Nothing else is a picture the game could have read, nor is shown in a message unescaped.
bool IsDosName(std::string_view name) {
  // Without a dot the whole name is the base. A second dot falls into the extension, where the
  // loop over characters refuses it.
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  // A dot with nothing after it is refused.
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (const std::string_view part : {base, ext}) {
    for (const char c : part) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
      if (!ok) return false;
    }
  }
  return true;
}

std::string Plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Three bytes become four characters; one byte left over becomes two characters and two become
// three, with no padding. The unused low bits are zero: the single byte FF gives "_w", the values
// 63 and 48.
std::string Base64Url(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  // The exact length, rounded up: 1, 2 and 3 bytes need 2, 3 and 4 characters.
  text.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 |
                            std::uint32_t{bytes[i + 2]};
    for (int s = 18; s >= 0; s -= 6) text += kBase64Url[(v >> s) & 63];
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (left == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    text += kBase64Url[(v >> 18) & 63];
    text += kBase64Url[(v >> 12) & 63];
    if (left == 2) text += kBase64Url[(v >> 6) & 63];
  }
  return text;
}

bool FromBase64Url(std::string_view text, std::vector<std::uint8_t>& bytes) {
  // A lone character holds less than a byte.
  if (text.size() % 4 == 1) return false;
  // From here on a failure leaves in `bytes` what was decoded before it.
  bytes.clear();
  bytes.reserve(text.size() * 3 / 4);
  std::uint32_t v = 0;
  int bits = 0;
  for (const char c : text) {
    int d = -1;
    if (c >= 'A' && c <= 'Z') d = c - 'A';
    if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
    if (c >= '0' && c <= '9') d = c - '0' + 52;
    if (c == '-') d = 62;
    if (c == '_') d = 63;
    if (d < 0) return false;
    // At most six bits are carried over from the last round, so v holds no more than twelve here.
    v = v << 6 | static_cast<std::uint32_t>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(v >> bits));
      // Drops the bits just written out, so that after the loop v holds nothing but the left-over
      // ones. "_w" leaves 0 and is taken; "_x" gives the same byte FF but leaves 1 and is refused.
      v &= (1u << bits) - 1;
    }
  }
  // The bits left over must be zero, so that each list of bytes has one spelling.
  return v == 0;
}

// The version is not looked at, so that a replay of a newer format is still known as one and
// ParseReplay can say what is wrong with it.
bool LooksLikeReplay(std::string_view text) {
  ScriptLines lines(text);
  std::string_view first;
  if (!lines.Next(first)) return false;
  const auto words = LineWords(first);
  return words.size() >= 3 && words[0] == "#" && words[1] == "bounce" && words[2] == "replay";
}

bool ParseReplay(std::string_view text, Replay& replay, std::string& error) {
  // Starts empty. After a fault it may hold the lines read so far, so the contents count only when
  // the result is true.
  replay = Replay{};
  if (text.size() > kMaxReplayBytes) {
    error = "larger than " + std::to_string(kMaxReplayBytes >> 20) + " MiB, not a replay";
    return false;
  }
  ScriptLines lines(text);
  std::string_view line;
  // This reader has now passed the first line, and the loop over the lines further down goes on
  // with the second.
  if (!lines.Next(line) || !LooksLikeReplay(text)) {
    error = "not a replay (its first line is not '" + std::string(kMagic) + " " +
            std::to_string(kReplayVersion) + "')";
    return false;
  }
  {
    const auto words = LineWords(line);
    std::uint64_t version = 0;
    if (words.size() != 4 || !ParseCount(words[3], 1u << 30, version) || version == 0) {
      error =
          "line 1: expected '" + std::string(kMagic) + " VERSION', got '" + Printable(line) + "'";
      return false;
    }
    // Comes before the sum, so that a newer format is reported as newer and not as damaged.
    if (version > static_cast<std::uint64_t>(kReplayVersion)) {
      error = "made by a newer bounce: replay format " + std::to_string(version) +
              ", and this one reads format " + std::to_string(kReplayVersion);
      return false;
    }
  }

  // The sum first: a replay cut short or changed on the way is said to be so, whatever line the
  // damage fell on.
  std::size_t sumOffset = std::string_view::npos;
  std::size_t sumLine = 0;
  std::uint64_t sum = 0;
  {
    // A second reader, so that `lines` keeps its place after the first line.
    ScriptLines scan(text);
    std::string_view l;
    bool sawSum = false;
    bool afterSum = false;
    while (scan.Next(l)) {
      // Blank lines are passed over without touching sawSum, so they may follow the sum line.
      if (LineWords(l).empty()) continue;
      // sawSum tells whether the latest line with words was a sum line. Another line after it
      // clears sawSum and sets afterSum, which separates added text from a file that was cut
      // short.
      if (sawSum) afterSum = true;
      const auto words = LineWords(l);
      sawSum = false;
      if (words.size() >= 2 && words[0] == "#" && words[1] == "sum") {
        sawSum = true;
        sumOffset = scan.Offset();
        sumLine = scan.Number();
        if (words.size() != 3 || !ParseHex64(words[2], sum)) {
          error = "line " + std::to_string(sumLine) + ": expected '# sum HASH', got '" +
                  Printable(l) + "'";
          return false;
        }
      }
    }
    if (!sawSum) {
      error = afterSum ? "corrupted: there is text after its '# sum' line"
                       : "truncated: it ends before its '# sum' line";
      return false;
    }
    // Hashes the bytes as they stand, so a changed comment breaks the sum as a changed key does.
    const std::uint64_t actual = Hash64(text.data(), sumOffset);
    if (actual != sum) {
      error = "corrupted: its contents do not give the sum on its last line";
      return false;
    }
  }

  // These flags are needed because the values cannot tell: a heap of 0 is accepted, and a default
  // end looks like a real one.
  bool havePictures = false;
  bool haveHeap = false;
  bool haveEnd = false;
  platform::Micros lastKey = 0;
  while (lines.Next(line)) {
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(lines.Number()) + ": " + what;
      return false;
    };
    if (line.size() > kMaxKeyLineBytes) {
      return fail("longer than " + std::to_string(kMaxKeyLineBytes) + " bytes");
    }
    // The sum line was checked above, and only blank lines can follow it.
    if (lines.Number() == sumLine) break;
    const auto hash = line.find('#');
    // Without a '#' the line is blank or a key.
    if (hash == std::string_view::npos) {
      if (LineWords(line).empty()) continue;
      if (haveEnd) return fail("a key after the end");
      KeyEvent key{};
      std::string what;
      if (!ParseKeyLine(line, lastKey, key, what)) return fail(what);
      lastKey = key.at;
      replay.keys.push_back(key);
      continue;
    }
    const auto before = LineWords(line.substr(0, hash));
    const auto words = LineWords(line.substr(hash + 1));
    if (!before.empty()) {
      // A key line with a comment after it.
      if (haveEnd) return fail("a key after the end");
      KeyEvent key{};
      std::string what;
      if (!ParseKeyLine(line.substr(0, hash), lastKey, key, what)) return fail(what);
      lastKey = key.at;
      replay.keys.push_back(key);
      continue;
    }
    if (words.empty()) continue;
    const std::string_view word = words[0];
    const std::string shown = "'" + Printable(line) + "'";
    if (word == "picture") {
      Sha256::Digest digest{};
      // For "missing" the digest is not parsed, and it is not stored below either.
      if (words.size() != 3 || !IsDosName(words[1]) ||
          (words[2] != "missing" && !ParseSha256(words[2], digest))) {
        return fail("expected '# picture NAME SHA-256' (or missing), got " + shown);
      }
      // Pictures must stand before the first key and checkpoint; the heap line has no such rule.
      if (!replay.keys.empty() || !replay.checkpoints.empty()) {
        return fail("a picture after the first key or checkpoint");
      }
      for (const ReplayPicture& p : replay.pictures) {
        if (p.name == words[1]) return fail("a second line for the picture " + std::string(p.name));
      }
      ReplayPicture picture{std::string(words[1]), std::nullopt};
      if (words[2] != "missing") picture.sha256 = digest;
      replay.pictures.push_back(picture);
      havePictures = true;
    } else if (word == "heap") {
      std::uint64_t bytes = 0;
      // The limit makes the cast to 32 bits below lossless.
      if (words.size() != 2 || !ParseCount(words[1], 0xFFFFFFFFu, bytes)) {
        return fail("expected '# heap BYTES', got " + shown);
      }
      if (haveHeap) return fail("a second heap line");
      replay.heapBytes = static_cast<std::uint32_t>(bytes);
      haveHeap = true;
    } else if (word == "check") {
      Checkpoint c;
      if (words.size() != 7 || !ParseCount(words[1], ~std::uint64_t{0}, c.frame) ||
          !ParseMillis(words[2], c.at) || !ParseHex64(words[3], c.state.picture) ||
          !ParseHex64(words[4], c.state.colours) || !ParseHex64(words[5], c.state.sound)) {
        return fail("expected '# check FRAME MS PICTURE COLOURS SOUND DIGESTS', got " + shown);
      }
      if (haveEnd) return fail("a checkpoint after the end");
      const Checkpoint* last = replay.checkpoints.empty() ? nullptr : &replay.checkpoints.back();
      const std::uint64_t since = last == nullptr ? 0 : last->frame;
      // The same frame or moment again is allowed, so an end can fall on a regular checkpoint.
      // Refusing a smaller frame also keeps c.frame - since from wrapping.
      if (last != nullptr && (c.frame < last->frame || c.at < last->at)) {
        return fail("a checkpoint earlier than the one before");
      }
      // Cannot be confused with digests: '-' is in their alphabet, but one character alone is not
      // valid base64url.
      if (words[6] == "-") {
        c.hasDigests = false;
      } else if (!FromBase64Url(words[6], c.digests) || c.digests.size() != c.frame - since) {
        // A checkpoint at frame 70 followed by one at frame 100 needs 30 digests, which are 40
        // characters. The first counts from frame 0.
        return fail("the checkpoint's digests are not one a frame since the one before (" +
                    Plural(c.frame - since, "frame", "frames") + ")");
      }
      replay.checkpoints.push_back(std::move(c));
    } else if (word == "end") {
      ReplayEnd end;
      std::uint64_t code = 0;
      const bool exited =
          words.size() == 4 && words[2] == "exit" && ParseCount(words[3], 255, code);
      const bool off = words.size() == 3 && words[2] == "off";
      const bool stop = words.size() == 3 && words[2] == "stop";
      if (!(exited || off || stop) || !ParseMillis(words[1], end.at)) {
        return fail("expected '# end MS exit CODE', '# end MS off' or '# end MS stop', got " +
                    shown);
      }
      if (haveEnd) return fail("a second end");
      // Moments are in microseconds and 3600000000 of them are an hour, so the message says 24
      // hours.
      if (end.at > kMaxReplayLength) {
        return fail("longer than " + std::to_string(kMaxReplayLength / 3600000000) +
                    " hours of play");
      }
      // The last checkpoint must reach the end, so that no part of the run goes unchecked. Later
      // checkpoints are refused, so it stays the last.
      if (replay.checkpoints.empty() || replay.checkpoints.back().at != end.at) {
        return fail("the end has no checkpoint at its moment");
      }
      // A key at the very moment of the end is allowed.
      if (lastKey > end.at) return fail("the end comes before a key");
      end.how = exited ? ReplayEnd::How::kExit : off ? ReplayEnd::How::kOff : ReplayEnd::How::kStop;
      end.code = static_cast<std::uint8_t>(code);
      replay.end = end;
      haveEnd = true;
    } else if (word == "bounce" || word == "sum") {
      // The first line was read before the loop and the checked sum line leaves it, so either word
      // here is one too many.
      return fail("a second " + std::string(word) + " line");
    }
    // Any other '#' line is a comment.
  }
  // Names the first that is absent, in the order FormatReplay writes them.
  if (!havePictures || !haveHeap || !haveEnd) {
    error = std::string("truncated: it has no ") +
            (!havePictures ? "picture"
             : !haveHeap   ? "heap"
                           : "end") +
            " line";
    return false;
  }
  return true;
}

std::string FormatReplay(const Replay& replay) {
  std::string text = std::string(kMagic) + " " + std::to_string(kReplayVersion) + "\n";
  for (const ReplayPicture& p : replay.pictures) {
    text += "# picture " + p.name + " " + (p.sha256 ? Sha256::Hex(*p.sha256) : "missing") + "\n";
  }
  text += "# heap " + std::to_string(replay.heapBytes) + "\n";
  // Keys and checkpoints in the order of their moments; a key at a checkpoint's moment reached
  // port 60h before that retrace.
  std::size_t k = 0;
  // Merges two lists that are each in order of time. With keys at 5 and 9 and checkpoints at 5 and
  // 10, the key at 5 comes before the first checkpoint and the key at 9 before the second.
  for (const Checkpoint& c : replay.checkpoints) {
    for (; k < replay.keys.size() && replay.keys[k].at <= c.at; ++k) {
      text += FormatKeyEvent(replay.keys[k]);
    }
    // An empty list is written as "-" too, since nothing in its place would leave the line a word
    // short of the seven that ParseReplay wants.
    text += "# check " + std::to_string(c.frame) + " " + FormatMillis(c.at) + " " +
            Hex64(c.state.picture) + " " + Hex64(c.state.colours) + " " + Hex64(c.state.sound) +
            " " + (c.hasDigests && !c.digests.empty() ? Base64Url(c.digests) : "-") + "\n";
  }
  // Nothing is left here when the last checkpoint is at the end's moment and no key comes after
  // it.
  for (; k < replay.keys.size(); ++k) text += FormatKeyEvent(replay.keys[k]);
  text += "# end " + FormatMillis(replay.end.at);
  switch (replay.end.how) {
    case ReplayEnd::How::kExit:
      text += " exit " + std::to_string(replay.end.code) + "\n";
      break;
    case ReplayEnd::How::kOff:
      text += " off\n";
      break;
    case ReplayEnd::How::kStop:
      text += " stop\n";
      break;
  }
  // The hash is taken before the line is appended, so it covers the text up to and including the
  // newline of the end line.
  text += "# sum " + Hex64(Hash64(text.data(), text.size())) + "\n";
  return text;
}

}  // namespace host
