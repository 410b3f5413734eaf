#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace host {

// A file that a run writes. It is opened before the run, so that a path that cannot be written
// is refused before anything happens; one that is never closed (the run was refused) leaves no
// file it made, and a file that was there is emptied only by the first write or the close. Every
// write goes to the file at once and in one piece, so a file cut short (a kill, a power cut) ends
// where a write ended; a write that fails half way is taken back where the file allows it. The
// first failure is reported once, naming the option and the file, and every later write is dropped.
// A write to a pipe waits for its reader; after a stop signal, for a reader that still reads.
class OutputFile {
 public:
  // Creates `path`, or opens it to be emptied; null and a one-line reason when it cannot. `option`
  // names the output in messages, as in "--trace". With `readBack`, a file on a disk can also be
  // read. A FIFO is waited on for its reader until a stop signal comes.
  static std::unique_ptr<OutputFile> Open(std::string option, std::string path, std::string& error,
                                          bool readBack = false);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends the bytes in one piece; false once the file has failed. With `zerosBefore`, that
  // many zero bytes come first, in the same piece: a file on a disk gets them as a hole, which
  // reads as zeros and costs no writing; anything else (a pipe, a device) the zeros themselves.
  bool Append(const void* data, std::size_t size, std::uint64_t zerosBefore = 0);
  bool Append(std::string_view bytes) { return Append(bytes.data(), bytes.size()); }
  // Appends `size` zero bytes, as a hole where the file allows it.
  bool AppendZeros(std::uint64_t size);
  // Overwrites bytes already written. Only a file that can seek takes it (not a pipe).
  bool Seekable() const { return seekable_; }
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);
  // Reads bytes already written, from a file opened with `readBack`.
  bool ReadAt(std::uint64_t offset, void* data, std::size_t size);
  // Cuts the file back to `size` bytes, as after a part that could not be completed.
  bool TruncateTo(std::uint64_t size);
  // Puts the data on the disk and closes the file; false when that or an earlier write failed.
  bool Close();

  bool Failed() const { return failed_; }
  std::uint64_t Size() const { return size_; }
  const std::string& Option() const { return option_; }
  const std::string& Path() const { return path_; }
  // The failure as it is reported: "--trace /dev/full: No space left on device".
  void Fail(std::string_view what);

 private:
  // How often an open of a FIFO looks for a reader.
  static constexpr int kReaderLookMs = 20;
  // After a stop signal, how long a reader may take nothing before the output is given up.
  static constexpr int kStopGraceMs = 2000;

  OutputFile(std::string option, std::string path, int fd, bool regular);
  void FailErrno();
  // Empties a file that was there before, at the first write; false when that failed.
  bool EmptyFirst();
  // Until a pipe that is full takes more; false when it will not.
  bool AwaitRoom();

  std::string option_;
  std::string path_;
  int fd_;
  bool regular_;
  bool seekable_;
  bool failed_ = false;
  bool created_ = false;     // made by Open, not there before
  bool emptyFirst_ = false;  // there before, and not emptied yet
  std::uint64_t size_ = 0;
};

}  // namespace host
