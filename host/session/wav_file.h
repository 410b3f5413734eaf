#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/session/output_file.h"

namespace host {

// A 16-bit mono PCM WAV written while the run goes: the 44-byte header first, the samples in
// blocks, and the sizes in the header made true at every Commit, so that even a file cut short
// reads as what it holds. RIFF counts in 32 bits: a file that grows past 4 GiB is turned
// into RF64 (its sizes in a "ds64" chunk) when it is completed. A pipe cannot have its header
// patched; it gets the sizes 0xFFFFFFFF that stand for "until the end of the stream".
class WavFile {
 public:
  // The most that a RIFF size field holds.
  static constexpr std::uint64_t kRiffLimit = 0xFFFFFFFF;
  static constexpr std::size_t kHeaderBytes = 44;
  static constexpr std::size_t kRf64HeaderBytes = 80;

  // `riffLimit` is there for the tests: a smaller one makes small RF64 files.
  WavFile(std::unique_ptr<OutputFile> file, int sampleRate, std::uint64_t riffLimit = kRiffLimit);

  // A block of samples, in one write. One that cannot be written is taken back whole.
  bool Append(const std::int16_t* samples, std::size_t count);
  // `count` samples of silence, left out of a file on a disk as a hole (OutputFile::Append's
  // zeros). They go in with the next block, or at Commit.
  void AppendSilence(std::uint64_t count) { silence_ += count * sizeof(std::int16_t); }
  // Makes the header's sizes true to what was appended: one write for several blocks.
  bool Commit();
  // Patches the sizes (or turns the file into RF64) and closes it; false when anything was lost.
  bool Finish();

  std::uint64_t DataBytes() const { return dataBytes_; }

 private:
  std::vector<std::uint8_t> Header(std::uint32_t riffSize, std::uint32_t dataSize) const;
  bool PatchSizes();
  bool ConvertToRf64();

  std::unique_ptr<OutputFile> file_;
  int rate_;
  std::uint64_t riffLimit_;
  std::uint64_t dataBytes_ = 0;
  std::uint64_t silence_ = 0;        // bytes of silence not in the file yet
  std::vector<std::uint8_t> bytes_;  // a block made little-endian, on a big-endian machine
};

}  // namespace host
