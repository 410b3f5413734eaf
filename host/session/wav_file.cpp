#include "host/session/wav_file.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace host {

namespace {

constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;
constexpr std::uint32_t kFmtBytes = 16;
constexpr std::uint32_t kDs64Bytes = 28;
// What the RF64 header adds in front of "fmt ": the "ds64" chunk, its size and its contents.
constexpr std::size_t kDs64ChunkBytes = 8 + kDs64Bytes;
constexpr std::size_t kCopyBlock = 1 << 20;

void PutLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

WavFile::WavFile(std::unique_ptr<OutputFile> file, int sampleRate, std::uint64_t riffLimit)
    : file_(std::move(file)), rate_(sampleRate), riffLimit_(riffLimit) {
  const std::uint32_t size = file_->Seekable() ? 0 : kUnknownSize;
  const auto header = Header(file_->Seekable() ? 36 : kUnknownSize, size);
  file_->Append(header.data(), header.size());
}

std::vector<std::uint8_t> WavFile::Header(std::uint32_t riffSize, std::uint32_t dataSize) const {
  std::vector<std::uint8_t> out;
  PutTag(out, "RIFF");
  PutLe(out, riffSize, 4);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  PutLe(out, kFmtBytes, 4);
  PutLe(out, 1, 2);  // PCM
  PutLe(out, 1, 2);  // mono
  PutLe(out, static_cast<std::uint32_t>(rate_), 4);
  PutLe(out, static_cast<std::uint32_t>(rate_) * 2, 4);
  PutLe(out, 2, 2);   // bytes a sample
  PutLe(out, 16, 2);  // bits a sample
  PutTag(out, "data");
  PutLe(out, dataSize, 4);
  return out;
}

bool WavFile::Append(const std::int16_t* samples, std::size_t count) {
  const std::size_t size = count * sizeof(std::int16_t);
  const void* bytes = samples;
  if constexpr (std::endian::native != std::endian::little) {
    bytes_.resize(size);
    for (std::size_t i = 0; i < count; ++i) {
      const auto v = static_cast<std::uint16_t>(samples[i]);
      bytes_[2 * i] = static_cast<std::uint8_t>(v);
      bytes_[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    bytes = bytes_.data();
  }
  // On a little-endian machine the samples are the file's bytes as they are: one write a block.
  const std::uint64_t before = file_->Size();
  const std::uint64_t silence = std::exchange(silence_, 0);
  if (!file_->Append(bytes, size, silence)) {
    // A full disk: keep what was written before this block, with a header that says so.
    file_->TruncateTo(before);
    PatchSizes();
    return false;
  }
  dataBytes_ += silence + size;
  return true;
}

bool WavFile::Commit() {
  if (const std::uint64_t silence = std::exchange(silence_, 0); silence > 0) {
    // The silence at the end: the file is made that much longer, a hole on a disk.
    const std::uint64_t before = file_->Size();
    if (!file_->AppendZeros(silence)) {
      if (file_->Size() != before) file_->TruncateTo(before);
      PatchSizes();
      return false;
    }
    dataBytes_ += silence;
  }
  return !file_->Failed() && PatchSizes();
}

bool WavFile::PatchSizes() {
  if (!file_->Seekable()) return true;
  const std::uint64_t riff = 36 + dataBytes_;
  // Past the limit the sizes say "until the end" until the file is made RF64.
  const bool fits = riff <= riffLimit_;
  const auto header = Header(fits ? static_cast<std::uint32_t>(riff) : kUnknownSize,
                             fits ? static_cast<std::uint32_t>(dataBytes_) : kUnknownSize);
  return file_->WriteAt(0, header.data(), header.size());
}

bool WavFile::ConvertToRf64() {
  // The "ds64" chunk must come first after "WAVE": the samples move up to make room for it,
  // copied from the end so that nothing is overwritten before it has been moved.
  std::vector<std::uint8_t> block(kCopyBlock);
  std::uint64_t end = kHeaderBytes + dataBytes_;
  while (end > kHeaderBytes) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlock, end - kHeaderBytes));
    end -= n;
    if (!file_->ReadAt(end, block.data(), n) ||
        !file_->WriteAt(end + kDs64ChunkBytes, block.data(), n)) {
      return false;
    }
  }
  const std::uint64_t fileBytes = kRf64HeaderBytes + dataBytes_;
  std::vector<std::uint8_t> header;
  PutTag(header, "RF64");
  PutLe(header, kUnknownSize, 4);
  PutTag(header, "WAVE");
  PutTag(header, "ds64");
  PutLe(header, kDs64Bytes, 4);
  PutLe(header, fileBytes - 8, 8);
  PutLe(header, dataBytes_, 8);
  PutLe(header, dataBytes_ / 2, 8);  // sample frames
  PutLe(header, 0, 4);               // no table of other chunks' sizes
  const auto plain = Header(kUnknownSize, kUnknownSize);
  header.insert(header.end(), plain.begin() + 12, plain.end());
  return file_->WriteAt(0, header.data(), header.size());
}

bool WavFile::Finish() {
  // The silence at the end and the sizes; past the RIFF limit, RF64's.
  Commit();
  if (!file_->Failed() && file_->Seekable() && 36 + dataBytes_ > riffLimit_) ConvertToRf64();
  return file_->Close();
}

}  // namespace host
