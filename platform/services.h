#pragma once

// The services of a DOS PC with a VGA card, as the game calls them, grouped by who provides
// them: the processor and its ports, the display memory, the BIOS, the speaker and a delay,
// DOS, and the run-time library that a DOS program is linked with. The machine behind them is
// the host's business.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/detail/current_machine.h"
#include "platform/dos/codes.h"

namespace platform {

// The processor: port I/O and the interrupt flag.
// Inline, because a polling loop is nothing but these calls.
inline std::uint8_t PortIn(std::uint16_t port) { return detail::In(*detail::g_current, port); }
inline void PortOut(std::uint16_t port, std::uint8_t value) {
  detail::Out(*detail::g_current, port, value);
}
// `in al, dx / test al, mask / jz` back to the in: reads the port while every bit of mask is
// clear, and gives the last byte read. The machine answers the whole loop at once, at the cost
// of the reads it stands for.
std::uint8_t WaitWhilePortBitClear(std::uint16_t port, std::uint8_t mask);
// The same with jnz: reads the port while a bit of mask is set.
std::uint8_t WaitWhilePortBitSet(std::uint16_t port, std::uint8_t mask);
void DisableInterrupts();  // CLI
void EnableInterrupts();   // STI

// The VGA's 64 KiB display window at segment A000h; in mode 13h its first 64000 bytes are the
// picture.
std::uint8_t* DisplayWindow();

// The BIOS's video services, interrupt 10h.
void BiosSetVideoMode(std::uint8_t mode);  // AH = 00h, AL = mode
void BiosSetColorBlock(std::uint16_t first, std::uint16_t count,
                       const std::uint8_t* rgb);  // AX = 1012h

// The PC speaker, through timer channel 2 and port 61h, and a busy-wait delay.
void StartTone(std::uint16_t hz);
void StopTone();
void Delay(std::uint16_t ms);

// DOS. A refusal of any call but the open ends the program with a run-time error (below): the
// DOS error number, or 103 for a file that is not open.
//
// Files. A zero-initialised DosFile is not open.
struct DosFile {
  std::uint16_t handle = 0;
};
// Function 3Dh: 0 when open, else the DOS error number. A failed open ends nothing.
std::uint16_t DosOpen(DosFile& file, std::string_view name, DosAccess access);
std::uint32_t DosFileSize(DosFile& file);
void DosSeek(DosFile& file, std::uint32_t position);
// Function 3Fh: up to count bytes; gives how many came, fewer at the end of the file.
std::uint16_t DosBlockReadCount(DosFile& file, void* buffer, std::uint16_t count);
void DosClose(DosFile& file);

// Console text, and the end of a line (carriage return, line feed).
void ConsoleWrite(std::string_view text);
void ConsoleLineEnd();

// Memory from the DOS heap; run-time error 203 when no block that large is free.
std::uint8_t* DosAllocate(std::uint16_t bytes);

// Function 4Ch. The video mode is left as it is.
[[noreturn]] void EndProgram(std::uint8_t code);

// The run-time library: the block read without a count, and the run-time error report.
namespace run_time_error {
inline constexpr std::uint16_t kShortRead = 100;
inline constexpr std::uint16_t kFileNotOpen = 103;
inline constexpr std::uint16_t kHeapOverflow = 203;
}  // namespace run_time_error

// Exactly count bytes: a short read is run-time error 100.
void BlockRead(DosFile& file, void* buffer, std::uint16_t count);

// "Runtime error NNN at SSSS:OOOO." and the end of the program with that code.
struct CodeAddress {
  std::uint16_t segment;
  std::uint16_t offset;
};
[[noreturn]] void RunTimeError(std::uint16_t code, CodeAddress where);

}  // namespace platform
