#pragma once

// The services of a DOS PC with a VGA card, as the game calls them: ports, the interrupt flag,
// the display window, the BIOS video services, the speaker and a delay, and DOS.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos/file_system.h"
#include "platform/machine.h"

namespace platform {

// Processor and ports.
// Inline, because a polling loop is nothing but these calls.
inline std::uint8_t PortIn(std::uint16_t port) { return TheMachine().In(port); }
inline void PortOut(std::uint16_t port, std::uint8_t value) { TheMachine().Out(port, value); }
void DisableInterrupts();  // CLI
void EnableInterrupts();   // STI

// The 64 KiB display window at segment A000h; in mode 13h its first 64000 bytes are the picture.
inline constexpr std::size_t kDisplayWindowBytes = 65536;
std::uint8_t* DisplayWindow();

// BIOS interrupt 10h.
void BiosSetVideoMode(std::uint8_t mode);  // AH = 00h, AL = mode
void BiosSetColorBlock(std::uint16_t first, std::uint16_t count,
                       const std::uint8_t* rgb);  // AX = 1012h

// The PC speaker, through timer channel 2 and port 61h, and a busy-wait delay.
void StartTone(std::uint16_t hz);
void StopTone();
void Delay(std::uint16_t ms);

// DOS file services. A zero-initialised DosFile is not open.
struct DosFile {
  std::uint16_t handle = 0;
};

// DOS function 3Dh: 0 when open, else the DOS error number. A failed open ends nothing.
std::uint16_t DosOpen(DosFile& file, std::string_view name, DosAccess access);
// These end the program with a run-time error when DOS refuses: 103 for a file that is not
// open, 100 for a short read of the form without a count, otherwise the DOS error number.
std::uint32_t DosFileSize(DosFile& file);
void DosSeek(DosFile& file, std::uint32_t position);
void DosBlockRead(DosFile& file, void* buffer, std::uint16_t count);
std::uint16_t DosBlockReadCount(DosFile& file, void* buffer, std::uint16_t count);
void DosClose(DosFile& file);

// Console text, and the end of a line (carriage return, line feed).
void ConsoleWrite(std::string_view text);
void ConsoleLineEnd();

// Memory from the DOS heap; run-time error 203 when no block that large is free.
std::uint8_t* DosAllocate(std::uint16_t bytes);

// DOS function 4Ch. The video mode is left as it is.
[[noreturn]] void EndProgram(std::uint8_t code);

// "Runtime error NNN at SSSS:OOOO." and the end of the program with that code.
struct CodeAddress {
  std::uint16_t segment;
  std::uint16_t offset;
};
[[noreturn]] void RunTimeError(std::uint16_t code, CodeAddress where);

}  // namespace platform
