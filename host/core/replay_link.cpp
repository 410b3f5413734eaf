/*
 * Packs a replay into a short text for a link and reads it back. LinkOfReplay keeps the start of
 * each picture's hash, the heap, the keys, the end and one fold of the checkpoints; FormatLink
 * writes these as a stream of bits, puts version, length and sum before it and encodes the whole
 * in base64url. ParseLink undoes this field by field, so the order of fields and the state of the
 * RiceModel must match on both sides. LinkPicturesDiffer and CheckLinkRun then compare a link with
 * the pictures found and with the replay made by running it.
 */
#include "host/core/replay_link.h"

#include <algorithm>
#include <cstdio>

#include "host/core/hash64.h"
#include "host/core/replay_pictures.h"
#include "host/core/replay_run.h"
#include "platform/hardware/crt_timing.h"

namespace host {

namespace {

constexpr std::size_t kSumBytes = 4;
// An Elias-gamma number longer than this is no count or time a link can hold.
constexpr int kMaxGammaBits = 48;
// The Rice code's start: about a second between keys.
constexpr std::uint64_t kRiceStart = 1u << 20;
// Past this many values the Rice code's mean halves its weights, to follow a change of pace.
constexpr std::uint64_t kRiceWindow = 16;

// Fills each byte from its highest bit down. The unused low bits of the last byte stay zero, which
// BitReader::OnlyPadding demands.
class BitWriter {
 public:
  // Writes the low `bits` bits, the highest first, and drops those above them; RiceModel::Write
  // relies on that. With 0 bits it writes nothing.
  void Put(std::uint64_t value, int bits) {
    for (int b = bits - 1; b >= 0; --b) Bit(((value >> b) & 1u) != 0);
  }
  void Bit(bool one) {
    // A byte is added only when a bit needs it, so the stream does not end in an empty one.
    if (used_ == 0) bytes_.push_back(0);
    if (one) bytes_.back() |= static_cast<std::uint8_t>(0x80u >> used_);
    used_ = (used_ + 1) % 8;
  }
  // value + 1 in binary after as many zeros as it has digits less one.
  void Gamma(std::uint64_t value) {
    // One is added because the code has no form for 0: 0 becomes 1, and 4 becomes 00101. The
    // largest 64-bit value would wrap to 0 and must not be passed.
    const std::uint64_t v = value + 1;
    int digits = 0;
    while (digits < 64 && (v >> digits) != 0) ++digits;
    Put(0, digits - 1);
    Put(v, digits);
  }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  int used_ = 0;  // bits of the last byte written
};

// Reads what BitWriter wrote. It keeps a reference, so the bytes must outlive it.
class BitReader {
 public:
  explicit BitReader(const std::vector<std::uint8_t>& bytes, std::size_t from)
      : bytes_(bytes), pos_(from * 8) {}

  bool Get(int bits, std::uint64_t& value) {
    // Tested before anything is read, so a failed Get leaves the position and the value as they
    // were. Asking for 0 bits gives 0 even at the end.
    if (Left() < static_cast<std::uint64_t>(bits)) return false;
    value = 0;
    for (int b = 0; b < bits; ++b, ++pos_) {
      value = value << 1 | ((bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1u);
    }
    return true;
  }
  bool Gamma(std::uint64_t& value) {
    int zeros = 0;
    std::uint64_t bit = 0;
    for (;;) {
      if (!Get(1, bit)) return false;
      if (bit != 0) break;
      // Bounds the shift below, which would be undefined from 64 on.
      if (++zeros > kMaxGammaBits) return false;
    }
    // The 1 that ended the zeros is the top digit, and as many digits follow as there were zeros.
    // For 00101 that is 2 zeros and the rest 01, so (4 | 1) - 1 = 4.
    std::uint64_t rest = 0;
    if (!Get(zeros, rest)) return false;
    value = ((std::uint64_t{1} << zeros) | rest) - 1;
    return true;
  }
  std::uint64_t Left() const { return bytes_.size() * 8 - pos_; }
  // The bits after the last field: fewer than a byte, and zeros.
  bool OnlyPadding() const {
    // A whole byte left over is more than the writer can leave.
    if (Left() >= 8) return false;
    for (std::size_t p = pos_; p < bytes_.size() * 8; ++p) {
      if (((bytes_[p / 8] >> (7 - p % 8)) & 1u) != 0) return false;
    }
    return true;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t pos_;
};

// Times between keys in the Rice code of a parameter k that follows their mean: the quotient by
// 2^k in Elias gamma, then the k low bits. Keys a second apart cost about 22 bits each.
class RiceModel {
 public:
  void Write(BitWriter& out, std::uint64_t value) {
    // k is taken before Learn sees the value, as the reader does not know it yet at that point.
    // The first k is 20: a gap of 1500000 gives the quotient 1 in 3 bits and the remainder 451424
    // in 20.
    const int k = K();
    out.Gamma(value >> k);
    out.Put(value, k);
    Learn(value);
  }
  bool Read(BitReader& in, std::uint64_t& value) {
    const int k = K();
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    // Keeps high << k below 2^48, so the value cannot overflow. K gives at most 40, so the shift
    // here is at least 8.
    if (!in.Gamma(high) || high >= (std::uint64_t{1} << (kMaxGammaBits - k)) || !in.Get(k, low)) {
      return false;
    }
    value = high << k | low;
    Learn(value);
    return true;
  }

 private:
  // The smallest k for which 2^k reaches the mean sum_ / count_, but no more than 40.
  int K() const {
    int k = 0;
    while (k < 40 && (count_ << k) < sum_) ++k;
    return k;
  }
  void Learn(std::uint64_t value) {
    // The cap, with the halving below, keeps sum_ far from overflow whatever values a link holds.
    sum_ += std::min<std::uint64_t>(value, std::uint64_t{1} << 40);
    if (++count_ == kRiceWindow) {
      // Halving both keeps the mean but gives older values less weight: 16 values then count as 8.
      sum_ /= 2;
      count_ /= 2;
    }
  }
  std::uint64_t sum_ = kRiceStart;
  std::uint64_t count_ = 1;
};

// Written in two bits, so a link can also hold 3, which ParseLink refuses.
enum EndCode : std::uint64_t { kEndExit = 0, kEndOff = 1, kEndStop = 2 };

char Hex(unsigned v) { return "0123456789abcdef"[v & 15u]; }

// The dots show that this is only the start of a hash.
std::string PrefixHex(const std::array<std::uint8_t, kLinkHashBytes>& hash) {
  std::string text;
  for (const std::uint8_t b : hash) {
    text += Hex(b >> 4);
    text += Hex(b);
  }
  return text + "...";
}

// A link does not carry the checkpoints, only their fold, so the run made from it must place them
// at the same frames. Each but the last must be at a multiple of kCheckpointFrames, such as 70,
// 140 and then 155; the last must be at the end's moment.
bool OnSchedule(const Replay& replay) {
  if (replay.checkpoints.empty() || replay.checkpoints.back().at != replay.end.at) return false;
  for (std::size_t i = 0; i + 1 < replay.checkpoints.size(); ++i) {
    if (replay.checkpoints[i].frame != kCheckpointFrames * (i + 1)) return false;
  }
  return true;
}

// The codes of the keys, each once, in the order of their first key.
std::vector<std::uint8_t> CodesOf(const std::vector<KeyEvent>& keys) {
  std::vector<std::uint8_t> codes;
  for (const KeyEvent& k : keys) {
    if (std::find(codes.begin(), codes.end(), k.code) == codes.end()) codes.push_back(k.code);
  }
  return codes;
}

// The least number of bits that tells so many codes apart: 0 for none or one, 1 for two, 2 for
// three or four.
int IndexBits(std::size_t codes) {
  int bits = 0;
  while ((std::size_t{1} << bits) < codes) ++bits;
  return bits;
}

// Appends the low four bytes of the hash, the lowest first. ParseLink calls it too, so both sides
// agree on the order.
void PutSum(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& body) {
  const std::uint64_t sum = Hash64(body.data(), body.size());
  for (std::size_t i = 0; i < kSumBytes; ++i)
    out.push_back(static_cast<std::uint8_t>(sum >> 8 * i));
}

}  // namespace

// Brings the hashes of all checkpoints down to one of each kind, starting from zero. Both
// LinkOfReplay and CheckLinkRun use it, so the results can be compared directly.
RunState FoldCheckpoints(const std::vector<Checkpoint>& checkpoints) {
  RunState fold;
  for (const Checkpoint& c : checkpoints) {
    fold.picture = Fold64(fold.picture, c.state.picture);
    fold.colours = Fold64(fold.colours, c.state.colours);
    fold.sound = Fold64(fold.sound, c.state.sound);
  }
  return fold;
}

bool LinkOfReplay(const Replay& replay, ReplayLink& link, std::string& error) {
  const std::size_t games = std::size(kGamePictures);
  // The names and their order must match, because FormatLink does not write names and ParseLink
  // gives them back by position. The count is compared first so that the loop stays inside the
  // list.
  bool gamePictures = replay.pictures.size() == games;
  for (std::size_t i = 0; gamePictures && i < games; ++i) {
    gamePictures = replay.pictures[i].name == kGamePictures[i];
  }
  if (!gamePictures) {
    error = "a link names only the game's two pictures, and this replay names others";
    return false;
  }
  if (replay.end.at > kMaxReplayLength) {
    error =
        "a link holds at most " + std::to_string(kMaxReplayLength / 3600000000) + " hours of play";
    return false;
  }
  for (std::size_t i = 0; i < replay.keys.size(); ++i) {
    // FormatLink writes the gaps between moments without a sign, so a step back in time could not
    // be written.
    if (replay.keys[i].at > replay.end.at || (i > 0 && replay.keys[i].at < replay.keys[i - 1].at)) {
      error =
          "a link holds keys in the order of their moments, and this replay has a key after "
          "its end or before the one before it";
      return false;
    }
  }
  if (!OnSchedule(replay)) {
    error = "a link is made only of a replay with a checkpoint every " +
            std::to_string(kCheckpointFrames) + " frames and one at its end, as bounce records";
    return false;
  }
  // The caller's link is untouched until every check has passed.
  link = ReplayLink{};
  for (const ReplayPicture& p : replay.pictures) {
    LinkPicture picture{p.name, std::nullopt};
    if (p.sha256) {
      picture.hash.emplace();
      std::copy_n(p.sha256->begin(), kLinkHashBytes, picture.hash->begin());
    }
    link.pictures.push_back(picture);
  }
  link.heapBytes = replay.heapBytes;
  link.keys = replay.keys;
  link.end = replay.end;
  link.fold = FoldCheckpoints(replay.checkpoints);
  return true;
}

// Expects what LinkOfReplay ensures: the game's pictures in their order, and keys in order of time
// up to the end.
std::string FormatLink(const ReplayLink& link) {
  BitWriter body;
  for (const LinkPicture& p : link.pictures) {
    // One bit tells whether the picture was there; the start of its hash follows only if it was.
    body.Bit(p.hash.has_value());
    if (p.hash) {
      for (const std::uint8_t b : *p.hash) body.Put(b, 8);
    }
  }
  // The usual heap costs one bit and any other 33.
  body.Bit(link.heapBytes == kLinkUsualHeap);
  if (link.heapBytes != kLinkUsualHeap) body.Put(link.heapBytes, 32);

  // The codes are listed once and each key then holds an index into the list. With two codes that
  // is 16 bits for the list and 1 bit a key instead of 8.
  const std::vector<std::uint8_t> codes = CodesOf(link.keys);
  const int indexBits = IndexBits(codes.size());
  body.Gamma(codes.size());
  for (const std::uint8_t c : codes) body.Put(c, 8);
  body.Gamma(link.keys.size());
  RiceModel times;
  platform::Micros last = 0;
  for (const KeyEvent& k : link.keys) {
    // The gap since the key before, or since 0 for the first.
    times.Write(body, k.at - last);
    last = k.at;
    const auto index = std::find(codes.begin(), codes.end(), k.code) - codes.begin();
    body.Put(static_cast<std::uint64_t>(index), indexBits);
  }
  switch (link.end.how) {
    case ReplayEnd::How::kExit:
      body.Put(kEndExit, 2);
      body.Put(link.end.code, 8);
      break;
    case ReplayEnd::How::kOff:
      body.Put(kEndOff, 2);
      break;
    case ReplayEnd::How::kStop:
      body.Put(kEndStop, 2);
      break;
  }
  // The end is a gap from the last key and goes through the same model, with all it has learnt
  // from the keys.
  times.Write(body, link.end.at - last);
  for (const std::uint64_t h : {link.fold.picture, link.fold.colours, link.fold.sound}) {
    body.Put(h, 64);
  }

  std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(kLinkVersion)};
  std::size_t size = body.Bytes().size();
  // Seven bits of the length a byte, the lowest first, with the top bit set while more follow: 300
  // becomes AC 02. The loop runs at least once, so a length of 0 still takes a byte.
  do {
    bytes.push_back(static_cast<std::uint8_t>((size & 0x7F) | (size > 0x7F ? 0x80 : 0)));
    size >>= 7;
  } while (size != 0);
  // The sum covers the body alone and stands before it.
  PutSum(bytes, body.Bytes());
  bytes.insert(bytes.end(), body.Bytes().begin(), body.Bytes().end());
  return Base64Url(bytes);
}

bool MakeLink(const Replay& replay, std::string& text, std::string& error) {
  ReplayLink link;
  if (!LinkOfReplay(replay, link, error)) return false;
  std::string made = FormatLink(link);
  // Counts the characters of the finished text, after base64url, which is what ParseLink limits
  // too.
  if (made.size() > kMaxLinkChars) {
    error = "the link would be " + std::to_string(made.size()) + " characters long, over the " +
            std::to_string(kMaxLinkChars) + " a link may have: save the replay as a file instead";
    return false;
  }
  text = std::move(made);
  return true;
}

bool ParseLink(std::string_view text, ReplayLink& link, std::string& error) {
  link = ReplayLink{};
  if (text.size() > kMaxLinkChars) {
    error = "longer than " + std::to_string(kMaxLinkChars) + " characters, not a link of bounce";
    return false;
  }
  if (text.empty()) {
    error = "truncated: the link holds no replay";
    return false;
  }
  // With the alphabet and the length checked here, a false from FromBase64Url below can only mean
  // that left-over bits are not zero.
  for (const char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) {
      error = "corrupted: the link has characters that no replay link has";
      return false;
    }
  }
  std::vector<std::uint8_t> bytes;
  // A single character past a whole group holds less than a byte: what was cut off after it.
  if (text.size() % 4 == 1) {
    error = "truncated: the link ends inside a byte";
    return false;
  }
  // A link cut short may end in a character whose bits go on in the next: what it holds is said
  // by its length first.
  const bool canonical = FromBase64Url(text, bytes);
  // Such a text has two or three characters past its last whole group of four. Decoding the whole
  // groups alone is enough to read the version and the length when they are there.
  if (!canonical) FromBase64Url(text.substr(0, text.size() / 4 * 4), bytes);
  // Happens when fewer than four characters came and their last bits are not zero.
  if (bytes.empty()) {
    error = "truncated: the link ends inside its format version";
    return false;
  }
  if (bytes[0] == 0) {
    error = "corrupted: the link's format version is 0";
    return false;
  }
  // Looked at before the length and the sum, so that a newer link is reported as newer and not as
  // damaged.
  if (bytes[0] > kLinkVersion) {
    error = "made by a newer bounce: link format " + std::to_string(bytes[0]) +
            ", and this one reads format " + std::to_string(kLinkVersion);
    return false;
  }
  std::size_t at = 1;
  std::uint64_t size = 0;
  for (int shift = 0;; shift += 7) {
    if (at == bytes.size()) {
      error = "truncated: the link ends inside its length";
      return false;
    }
    // Allows five bytes of length, with shifts 0 to 28.
    if (shift > 28) {
      error = "corrupted: the link's length is not a length";
      return false;
    }
    const std::uint8_t b = bytes[at++];
    size |= std::uint64_t{b & 0x7Fu} << shift;
    if ((b & 0x80) == 0) break;
  }
  const std::size_t bodyAt = at + kSumBytes;
  if (bytes.size() < bodyAt) {
    error = "truncated: the link ends inside its sum";
    return false;
  }
  const std::size_t has = bytes.size() - bodyAt;
  // Comes before the tests of the last character and of the sum, which a shortened link could fail
  // as well, so that it is called truncated and not corrupted.
  if (has < size) {
    error = "truncated: the link holds " + std::to_string(has) + " of its " + std::to_string(size) +
            " bytes";
    return false;
  }
  if (!canonical) {
    error = "corrupted: the link's last character is not one that ends a replay link";
    return false;
  }
  if (has > size) {
    error = "corrupted: the link goes on past its end";
    return false;
  }
  const std::vector<std::uint8_t> body(bytes.begin() + static_cast<std::ptrdiff_t>(bodyAt),
                                       bytes.end());
  std::vector<std::uint8_t> sum;
  PutSum(sum, body);
  if (!std::equal(sum.begin(), sum.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
    error = "corrupted: the link's contents do not give its sum";
    return false;
  }

  // The sum holds, so a field that cannot be read was made wrong, not damaged on the way.
  auto bad = [&](const std::string& what) {
    error = "corrupted: " + what;
    // Leaves no half-read link behind; the returns before this point leave it empty too.
    link = ReplayLink{};
    return false;
  };
  BitReader in(body, 0);
  std::uint64_t v = 0;
  // The names come from this list, in the order LinkOfReplay insisted on.
  for (const char* name : kGamePictures) {
    LinkPicture picture{name, std::nullopt};
    if (!in.Get(1, v)) return bad("the link ends inside its pictures");
    if (v != 0) {
      std::array<std::uint8_t, kLinkHashBytes> hash{};
      for (std::uint8_t& b : hash) {
        if (!in.Get(8, v)) return bad("the link ends inside its pictures");
        b = static_cast<std::uint8_t>(v);
      }
      picture.hash = hash;
    }
    link.pictures.push_back(picture);
  }
  if (!in.Get(1, v)) return bad("the link ends before its heap");
  link.heapBytes = kLinkUsualHeap;
  if (v == 0) {
    if (!in.Get(32, v)) return bad("the link ends inside its heap");
    // One spelling for each link: the usual heap is its bit.
    if (v == kLinkUsualHeap) return bad("the link's heap is not written as bounce writes it");
    link.heapBytes = static_cast<std::uint32_t>(v);
  }
  std::uint64_t codeCount = 0;
  // A code is one byte, so there are no more than 256 different ones. A code listed twice is
  // caught by the comparison at the end.
  if (!in.Gamma(codeCount) || codeCount > 256) return bad("the link's codes are not a list");
  std::vector<std::uint8_t> codes;
  for (std::uint64_t i = 0; i < codeCount; ++i) {
    if (!in.Get(8, v)) return bad("the link ends inside its codes");
    codes.push_back(static_cast<std::uint8_t>(v));
  }
  const int indexBits = IndexBits(codes.size());
  std::uint64_t keyCount = 0;
  // Each key takes a bit at least, so no count can be larger than the bits left.
  if (!in.Gamma(keyCount) || keyCount > in.Left() || (keyCount > 0 && codes.empty())) {
    return bad("the link's keys are not a list");
  }
  // The count was held against the bits left, so a short link cannot ask for a huge list.
  link.keys.reserve(static_cast<std::size_t>(keyCount));
  RiceModel times;
  platform::Micros last = 0;
  for (std::uint64_t i = 0; i < keyCount; ++i) {
    std::uint64_t gap = 0;
    std::uint64_t index = 0;
    if (!times.Read(in, gap) || !in.Get(indexBits, index)) {
      return bad("the link ends inside its keys");
    }
    // The index can reach past the list: three codes take two bits, which can also hold 3.
    if (index >= codes.size()) return bad("a key's code is not one of the link's codes");
    last += gap;
    // Tested after each key, so last stays small; with a gap below 2^48 the addition cannot wrap.
    if (last > kMaxReplayLength) return bad("a key comes after 24 hours of play");
    link.keys.push_back({last, codes[static_cast<std::size_t>(index)]});
  }
  if (!in.Get(2, v) || v > kEndStop) return bad("the link's end is not an end");
  link.end.how = v == kEndExit  ? ReplayEnd::How::kExit
                 : v == kEndOff ? ReplayEnd::How::kOff
                                : ReplayEnd::How::kStop;
  if (link.end.how == ReplayEnd::How::kExit) {
    // Present only for an exit; otherwise the code keeps its default of 0.
    if (!in.Get(8, v)) return bad("the link ends inside its exit code");
    link.end.code = static_cast<std::uint8_t>(v);
  }
  std::uint64_t gap = 0;
  // Must use the same model as the keys, after the last of them, as FormatLink does.
  if (!times.Read(in, gap)) return bad("the link ends inside its end");
  link.end.at = last + gap;
  if (link.end.at > kMaxReplayLength) {
    return bad("longer than " + std::to_string(kMaxReplayLength / 3600000000) + " hours of play");
  }
  // In the order in which FormatLink writes them.
  std::uint64_t* fold[] = {&link.fold.picture, &link.fold.colours, &link.fold.sound};
  for (std::uint64_t* h : fold) {
    if (!in.Get(64, *h)) return bad("the link ends inside its check");
  }
  if (!in.OnlyPadding()) return bad("the link goes on past its check");
  // Refuses codes that no key uses, codes listed twice and a list in another order, such as 2, 1
  // for keys that begin with 1, 2.
  if (CodesOf(link.keys) != codes) {
    return bad("the link's codes are not those of its keys in the order bounce writes them");
  }
  return true;
}

// Gives an empty text when all agree. A picture that is not in `found` counts as missing, and
// missing on both sides is agreement.
std::string LinkPicturesDiffer(const ReplayLink& link, const std::vector<ReplayPicture>& found) {
  std::string differs;
  for (const LinkPicture& p : link.pictures) {
    std::optional<Sha256::Digest> here;
    for (const ReplayPicture& f : found) {
      if (f.name == p.name) here = f.sha256;
    }
    bool same = here.has_value() == p.hash.has_value();
    // The link holds only the first bytes of the hash, so only those are compared.
    if (same && here) same = std::equal(p.hash->begin(), p.hash->end(), here->begin());
    if (same) continue;
    differs += (differs.empty() ? "" : "; ") + p.name + " is " +
               (p.hash ? PrefixHex(*p.hash) : "missing") + " in the link and " +
               (here ? Sha256::Hex(*here) : "missing") + " here";
  }
  return differs;
}

// Gives an empty text when the run agrees with the link. The end is compared first, and a run
// without checkpoints is reported as a different end, so that back() below has something to
// return.
std::string CheckLinkRun(const ReplayLink& link, const Replay& made) {
  if (made.end != link.end || made.checkpoints.empty()) {
    ReplayMismatch m;
    m.what = ReplayMismatch::kEnd;
    m.run = made.end;
    m.expected = link.end;
    return DescribeMismatch(m);
  }
  const RunState fold = FoldCheckpoints(made.checkpoints);
  if (fold == link.fold) return "";
  ReplayMismatch m;
  if (fold.picture != link.fold.picture) m.what |= ReplayMismatch::kPicture;
  if (fold.colours != link.fold.colours) m.what |= ReplayMismatch::kColours;
  if (fold.sound != link.fold.sound) m.what |= ReplayMismatch::kSound;
  // A fold covers the whole run and cannot tell which interval differs, so the mismatch is given
  // as lying anywhere from frame 1 to the last checkpoint.
  m.located = false;
  m.firstFrame = 1;
  m.frame = made.checkpoints.back().frame;
  m.at = made.checkpoints.back().at;
  m.firstAt = platform::crt::NextRetraceStart(0);
  return DescribeMismatch(m);
}

}  // namespace host
