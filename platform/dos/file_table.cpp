/*
 * Maps DOS handles to open files, a handle being its slot number plus 5. Open takes the lowest
 * free slot, and Close empties it for reuse.
 */
#include "platform/dos/file_table.h"

namespace platform {

std::uint16_t FileTable::Open(std::string_view name, DosAccess access, std::uint16_t& handle) {
  std::size_t slot = 0;
  while (slot < kMaxOpen && slots_[slot]) ++slot;
  if (slot == kMaxOpen) return dos_error::kTooManyOpenFiles;
  if (files_ == nullptr) return dos_error::kFileNotFound;
  std::unique_ptr<HostFile> file;
  const std::uint16_t code = files_->Open(name, access, file);
  if (code != dos_error::kNone) return code;
  // The slot is filled only after success, so a failed open uses up no handle.
  slots_[slot] = std::move(file);
  handle = static_cast<std::uint16_t>(kFirstHandle + slot);
  return dos_error::kNone;
}

HostFile* FileTable::Get(std::uint16_t handle) const {
  if (handle < kFirstHandle || handle >= kFirstHandle + kMaxOpen) return nullptr;
  return slots_[handle - kFirstHandle].get();
}

std::uint16_t FileTable::Close(std::uint16_t handle) {
  HostFile* file = Get(handle);
  if (file == nullptr) return dos_error::kInvalidHandle;
  const std::uint16_t code = file->Close();
  // The slot is freed even when the file's own close gives an error.
  slots_[handle - kFirstHandle].reset();
  return code;
}

std::size_t FileTable::OpenCount() const {
  std::size_t n = 0;
  for (const auto& s : slots_) n += s ? 1 : 0;
  return n;
}

}  // namespace platform
