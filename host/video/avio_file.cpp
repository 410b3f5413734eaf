/*
 * Lets FFmpeg read, write and seek an OutputFile through three callbacks, which get the AvioFile
 * back as their opaque pointer. They share position_, which Seek sets without touching the file
 * and Read and Write advance only after success. Failures return as negative AVERROR codes.
 */
#include "host/video/avio_file.h"

#include <algorithm>
#include <cstdio>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace host::video {

AvioFile::~AvioFile() {
  // avio_context_free leaves the buffer alone, so it goes first, and through the context, since
  // FFmpeg may have replaced the one allocated in Context.
  if (context_ != nullptr) av_freep(&context_->buffer);
  avio_context_free(&context_);
}

AVIOContext* AvioFile::Context() {
  constexpr int kBuffer = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
  if (buffer == nullptr) return nullptr;
  context_ = avio_alloc_context(buffer, kBuffer, 1, this, &Read, &Write, &Seek);
  if (context_ == nullptr) {
    av_free(buffer);
    return nullptr;
  }
  // Having a Seek callback marks the context seekable by default; a pipe has to clear that.
  context_->seekable = file_.Seekable() ? AVIO_SEEKABLE_NORMAL : 0;
  return context_;
}

int AvioFile::Write(void* opaque, std::uint8_t* data, int size) {
  auto& io = *static_cast<AvioFile*>(opaque);
  const std::uint64_t end = io.file_.Size();
  const auto n = static_cast<std::uint64_t>(size);
  bool ok = true;
  // A write may straddle the end: with 100 bytes in the file, 30 bytes at position 90 overwrite 10
  // and append 20.
  if (io.position_ < end) {
    const std::uint64_t over = std::min(n, end - io.position_);
    ok = io.file_.WriteAt(io.position_, data, over);
    if (ok && over < n) ok = io.file_.Append(data + over, n - over);
  } else {
    // Past the end only after a seek there: the gap is zeros, as a file's hole reads.
    const std::vector<std::uint8_t> gap(io.position_ - end);
    ok = io.file_.Append(gap.data(), gap.size()) && io.file_.Append(data, n);
  }
  if (!ok) return AVERROR(EIO);
  io.position_ += n;
  return size;
}

int AvioFile::Read(void* opaque, std::uint8_t* data, int size) {
  auto& io = *static_cast<AvioFile*>(opaque);
  const std::uint64_t end = io.file_.Size();
  if (io.position_ >= end) return AVERROR_EOF;
  const std::uint64_t n =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(size), end - io.position_);
  if (!io.file_.ReadAt(io.position_, data, n)) return AVERROR(EIO);
  io.position_ += n;
  return static_cast<int>(n);
}

std::int64_t AvioFile::Seek(void* opaque, std::int64_t offset, int whence) {
  auto& io = *static_cast<AvioFile*>(opaque);
  const auto end = static_cast<std::int64_t>(io.file_.Size());
  // The size query moves nothing, so it is answered before the test that refuses seeks on a pipe.
  if (whence == AVSEEK_SIZE) return end;
  if (!io.file_.Seekable()) return AVERROR(ESPIPE);
  const std::int64_t base = whence == SEEK_CUR   ? static_cast<std::int64_t>(io.position_)
                            : whence == SEEK_END ? end
                                                 : 0;
  // position_ is unsigned, so a negative target must be refused before the cast. One past the end
  // is accepted, and the next Write fills the gap.
  if (base + offset < 0) return AVERROR(EINVAL);
  io.position_ = static_cast<std::uint64_t>(base + offset);
  return base + offset;
}

}  // namespace host::video
