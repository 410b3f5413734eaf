#pragma once

#include <cstdint>

#include "host/session/output_file.h"

struct AVIOContext;

namespace host::video {

// FFmpeg's byte I/O over the run's OutputFile, so that every write goes through it and a failure
// is said once, by the file, as for every other output. The muxers seek back to fill in sizes
// and indexes and read back what they wrote; a pipe is written in order only. For the FFmpeg
// module alone: nothing outside it sees FFmpeg's types.
class AvioFile {
 public:
  explicit AvioFile(OutputFile& file) : file_(file) {}
  ~AvioFile();
  AvioFile(const AvioFile&) = delete;
  AvioFile& operator=(const AvioFile&) = delete;

  // The context that reads and writes the file from its start; null when out of memory. It
  // belongs to this object.
  AVIOContext* Context();

 private:
  static int Write(void* opaque, std::uint8_t* data, int size);
  static int Read(void* opaque, std::uint8_t* data, int size);
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);

  OutputFile& file_;
  AVIOContext* context_ = nullptr;
  std::uint64_t position_ = 0;
};

}  // namespace host::video
